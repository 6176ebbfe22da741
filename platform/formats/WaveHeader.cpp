// Walking a wave file's RIFF chunks to its format and its samples.
#include "platform/formats/WaveHeader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace riddled::platform {

namespace {

// Decoders read no more of a fmt chunk than this: MS ADPCM's header with 256 coefficient pairs.
constexpr std::size_t kFormatBytesRead = 1046;
// The common fields every format has; shorter, a fmt chunk describes nothing.
constexpr std::size_t kFormatFieldsBytes = 14;
// A file with more chunks than this before its samples is damaged, not a sound.
constexpr int kMostChunks = 10000;
// Chunk headers are read through a window of the file, so that many small chunks cost one read.
constexpr std::size_t kWindowBytes = 64 * 1024;

std::uint32_t Little32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint64_t Little64(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint64_t>(Little32(bytes, at + 4)) << 32 | Little32(bytes, at);
}

std::uint16_t Little16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool IsTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The file seen through a window that moves only when a read falls outside it.
class WindowedFile {
 public:
  WindowedFile(std::uint64_t size, const ReadAt& read) : size_(size), read_(read) {}

  std::uint64_t Size() const { return size_; }

  // The bytes from `offset`, as many as `count` or as there are.
  std::span<const std::uint8_t> Bytes(std::uint64_t offset, std::size_t count) {
    if (offset < start_ || offset + count > start_ + window_.size()) {
      start_ = offset;
      window_.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max(count, kWindowBytes), size_ - std::min(offset, size_))));
      window_.resize(read_(offset, window_));
    }
    const auto from = static_cast<std::size_t>(offset - start_);
    return std::span<const std::uint8_t>(window_).subspan(from,
                                                          std::min(count, window_.size() - from));
  }

 private:
  std::uint64_t size_;
  const ReadAt& read_;
  std::uint64_t start_ = 0;
  std::vector<std::uint8_t> window_;
};

// Formats that some system codec plays and libsndfile does not, named as users know them.
std::optional<std::string_view> CompressedFormatName(std::uint16_t encoding) {
  switch (encoding) {
    case 0x0010:
      return "OKI ADPCM";
    case 0x0020:
      return "Yamaha ADPCM";
    case 0x0022:
      return "TrueSpeech";
    case 0x0042:
      return "G.723";
    case 0x0045:
    case 0x0064:
      return "G.726 ADPCM";
    case 0x0050:
      return "MPEG";
    case 0x00FF:
    case 0x1600:
    case 0x1610:
      return "AAC";
    case 0x0160:
    case 0x0161:
    case 0x0162:
    case 0x0163:
      return "Windows Media Audio";
    case 0x2000:
      return "Dolby AC-3";
    case 0x2001:
      return "DTS";
    case 0xF1AC:
      return "FLAC";
    default:
      if (encoding >= 0x674F && encoding <= 0x6771) {
        return "Ogg Vorbis";
      }
      return std::nullopt;
  }
}

std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

void CheckLayout(const WaveHeader& header) {
  const unsigned bits = header.BitsPerSample();
  if (header.Encoding() == wave_encoding::kPcm && bits != 8 && bits != 16 && bits != 24 &&
      bits != 32) {
    throw WaveRefusal(std::to_string(bits) + "-bit samples, which cannot be played");
  }
  if (header.Channels() == 0) {
    throw WaveRefusal("a damaged wave file (it gives no channels)");
  }
  if (header.Channels() > kMostChannels) {
    throw WaveRefusal(std::to_string(header.Channels()) + " channels, more than the " +
                      std::to_string(kMostChannels) + " that can be played");
  }
  if (header.SampleRate() == 0) {
    throw WaveRefusal("a damaged wave file (it gives no sample rate)");
  }
  if (header.SampleRate() > kHighestSampleRate) {
    throw WaveRefusal("a sample rate of " + std::to_string(header.SampleRate()) +
                      " Hz, which cannot be played");
  }
  if (header.BlockAlign() == 0) {
    throw WaveRefusal("a damaged wave file (it gives no block size)");
  }
}

std::uint16_t WaveHeader::Encoding() const {
  const std::uint16_t tag = Little16(format, 0);
  if (tag != wave_encoding::kExtensible) {
    return tag;
  }
  // WAVE_FORMAT_EXTENSIBLE: cbSize (22 or more), then valid bits, channel mask and the GUID, whose
  // first two bytes are the old format tag when its other fourteen are the standard ones.
  static constexpr std::array<std::uint8_t, 14> kBaseGuid = {
      0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (format.size() < 40 || Little16(format, 16) < 22 ||
      !std::equal(kBaseGuid.begin(), kBaseGuid.end(), format.begin() + 26)) {
    return wave_encoding::kExtensible;
  }
  return Little16(format, 24);
}

std::uint16_t WaveHeader::Channels() const { return Little16(format, 2); }
std::uint32_t WaveHeader::SampleRate() const { return Little32(format, 4); }
std::uint16_t WaveHeader::BlockAlign() const { return Little16(format, 12); }
std::uint16_t WaveHeader::BitsPerSample() const {
  return format.size() >= 16 ? Little16(format, 14) : 0;
}

bool WaveHeader::Compressed() const {
  const std::uint16_t encoding = Encoding();
  return encoding == wave_encoding::kMsAdpcm || encoding == wave_encoding::kImaAdpcm ||
         encoding == wave_encoding::kGsm610 || encoding == wave_encoding::kG721Adpcm;
}

void CheckDecodable(const WaveHeader& header) {
  using namespace wave_encoding;
  const std::uint16_t encoding = header.Encoding();
  switch (encoding) {
    case kPcm:
    case kALaw:
    case kMuLaw:
    case kMsAdpcm:
    case kImaAdpcm:
    case kGsm610:
    case kG721Adpcm:
    case kMpegLayer3:
      return;
    case kFloat:
      if (header.BitsPerSample() != 32 && header.BitsPerSample() != 64) {
        throw WaveRefusal(std::to_string(header.BitsPerSample()) +
                          "-bit floating-point samples, which cannot be played");
      }
      return;
    default:
      if (const std::optional<std::string_view> name = CompressedFormatName(encoding)) {
        throw WaveRefusal("a compressed format that cannot be played (" + std::string(*name) + ")");
      }
      if (Little16(header.format, 0) == kExtensible && encoding == kExtensible) {
        throw WaveRefusal("a format that cannot be played (an extensible format of unknown kind)");
      }
      throw WaveRefusal("a format that cannot be played (number " + Hex(encoding) + ")");
  }
}

WaveHeader ReadWaveHeader(std::uint64_t fileSize, const ReadAt& read) {
  if (fileSize == 0) {
    throw WaveRefusal("an empty file");
  }
  WindowedFile file(fileSize, read);
  const std::span<const std::uint8_t> riff = file.Bytes(0, 12);
  if (riff.size() < 12 || !(IsTag(riff, 0, "RIFF") || IsTag(riff, 0, "RF64")) ||
      !IsTag(riff, 8, "WAVE")) {
    throw WaveRefusal("not a wave file");
  }
  // RF64, the wave file past 4 GiB: its ds64 chunk gives the sizes that do not fit in 32 bits.
  const bool rf64 = IsTag(riff, 0, "RF64");
  std::optional<std::uint64_t> longDataSize;
  // The RIFF size is not trusted: writers that stream leave it wrong. Chunks are walked to the
  // end of the file, each padded to an even length.
  WaveHeader header;
  bool haveFormat = false;
  bool haveData = false;
  std::uint64_t at = 12;
  for (int chunks = 0; at + 8 <= fileSize && !(haveFormat && haveData); ++chunks) {
    if (chunks == kMostChunks) {
      throw WaveRefusal("a damaged wave file (it holds too many chunks)");
    }
    const std::span<const std::uint8_t> chunk = file.Bytes(at, 8);
    if (chunk.size() < 8) {
      break;
    }
    const bool longData =
        rf64 && longDataSize && IsTag(chunk, 0, "data") && Little32(chunk, 4) == 0xFFFFFFFFu;
    const std::uint64_t size = longData ? *longDataSize : Little32(chunk, 4);
    const std::uint64_t body = at + 8;
    const std::uint64_t held = std::min<std::uint64_t>(size, fileSize - body);
    if (IsTag(chunk, 0, "fmt ") && !haveFormat) {
      const std::span<const std::uint8_t> fields = file.Bytes(
          body, static_cast<std::size_t>(std::min<std::uint64_t>(held, kFormatBytesRead)));
      if (size < kFormatFieldsBytes || fields.size() < kFormatFieldsBytes) {
        throw WaveRefusal("a damaged wave file (its format is cut short)");
      }
      header.format.assign(fields.begin(), fields.end());
      haveFormat = true;
    } else if (rf64 && IsTag(chunk, 0, "ds64") && !longDataSize && held >= 16) {
      const std::span<const std::uint8_t> sizes = file.Bytes(body, 16);
      if (sizes.size() == 16) {
        longDataSize = Little64(sizes, 8);
      }
    } else if (IsTag(chunk, 0, "fact") && !header.factFrames && held >= 4) {
      // Writers that stream leave a zero here: that says nothing about the length.
      const std::span<const std::uint8_t> fact = file.Bytes(body, 4);
      if (fact.size() == 4 && Little32(fact, 0) != 0) {
        header.factFrames = Little32(fact, 0);
      }
    } else if (IsTag(chunk, 0, "data") && !haveData) {
      header.dataOffset = body;
      header.dataSize = held;
      haveData = true;
    }
    at = size < fileSize - body ? body + size + (size & 1) : fileSize;
  }
  if (!haveFormat) {
    throw WaveRefusal("a damaged wave file (it gives no format)");
  }
  if (!haveData || header.dataSize == 0) {
    throw WaveRefusal("a wave file that holds no sound");
  }
  return header;
}

}  // namespace riddled::platform
