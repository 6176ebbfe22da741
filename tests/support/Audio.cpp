// Sounds on both sides of the program: WAV files to give it, and what SDL's disk audio driver
// wrote for it.
#include "tests/support/Audio.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string_view>

namespace riddled::test {

namespace {

// Every multi-byte read in these parsers comes through here, so a file cut short throws instead of
// reading past the buffer. A read that ends exactly at the last byte still passes.
std::uint32_t Little(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  if (at + static_cast<std::size_t>(size) > bytes.size()) {
    throw std::runtime_error("WAV: truncated");
  }
  std::uint32_t value = 0;
  // From the highest byte down, each step shifts the earlier ones up: 44 AC 00 00 gives
  // 0x0000AC44, which is 44100.
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  }
  return value;
}

void PutLittle(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void PutTag(std::vector<std::uint8_t>& bytes, std::string_view tag) {
  // Byte by byte: GCC 12 at -O3 takes a ranged insert here for an overflow.
  for (const char letter : tag) {
    bytes.push_back(static_cast<std::uint8_t>(letter));
  }
}

std::string_view Tag(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Called only for its bounds check. The returned view points into the caller's bytes and is
  // valid no longer than they are.
  Little(bytes, at, 4);
  return {reinterpret_cast<const char*>(bytes.data() + at), 4};
}

}  // namespace

std::vector<std::int16_t> ReadMonoWave(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = ReadBytes(file);
  if (Tag(bytes, 0) != "RIFF" || Tag(bytes, 8) != "WAVE") {
    throw std::runtime_error(file.string() + " is not a RIFF/WAVE file");
  }
  bool pcm16Mono = false;
  // Chunks start after the 12-byte RIFF header, and each has an 8-byte header of its own: tag,
  // then size.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = Little(bytes, at + 4, 4);
    if (Tag(bytes, at) == "fmt ") {
      pcm16Mono = Little(bytes, at + 8, 2) == 1 && Little(bytes, at + 10, 2) == 1 &&
                  Little(bytes, at + 12, 4) == 44100 && Little(bytes, at + 22, 2) == 16;
    } else if (Tag(bytes, at) == "data") {
      // Samples count only if an accepted fmt chunk came before them; otherwise, or when the data
      // runs past the file's end, the loop ends in the throw below.
      if (!pcm16Mono || at + 8 + size > bytes.size()) {
        break;
      }
      std::vector<std::int16_t> samples;
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        samples.push_back(static_cast<std::int16_t>(Little(bytes, at + 8 + i, 2)));
      }
      return samples;
    }
    // RIFF pads chunks to an even length and leaves the pad byte out of the size: a 5-byte chunk
    // takes 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error(file.string() + " is not 16-bit mono 44.1 kHz PCM");
}

std::vector<std::uint8_t> WaveBytes(const WaveLayout& layout, std::span<const std::uint8_t> data) {
  // Bits are rounded up to whole bytes, so 12-bit stereo takes 2 * 2 = 4 bytes a frame.
  const std::uint32_t blockAlign = layout.channels * ((layout.bitsPerSample + 7u) / 8u);
  std::vector<std::uint8_t> bytes;
  PutTag(bytes, "RIFF");
  // What follows this field: "WAVE" (4), the fmt chunk (8 + 16), the data chunk's header (8) and
  // the data. For SineWave's 88200 bytes that is 88236.
  PutLittle(bytes, static_cast<std::uint32_t>(4 + 24 + 8 + data.size()), 4);
  PutTag(bytes, "WAVE");
  PutTag(bytes, "fmt ");
  PutLittle(bytes, 16, 4);
  PutLittle(bytes, layout.formatTag, 2);
  PutLittle(bytes, layout.channels, 2);
  PutLittle(bytes, layout.sampleRate, 4);
  PutLittle(bytes, layout.sampleRate * blockAlign, 4);
  PutLittle(bytes, blockAlign, 2);
  PutLittle(bytes, layout.bitsPerSample, 2);
  PutTag(bytes, "data");
  PutLittle(bytes, static_cast<std::uint32_t>(data.size()), 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

std::vector<std::uint8_t> SineWave() {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 44100; ++i) {
    const double value = 12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 44100.0);
    // Negative samples keep their two's complement bits: -1 is written as FF FF.
    PutLittle(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value))), 2);
  }
  return WaveBytes({}, data);
}

std::vector<StereoFrame> ReadDiskOutput(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = ReadBytes(file);
  std::vector<StereoFrame> frames;
  // Four bytes a frame, left then right; an incomplete frame at the end is dropped.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    frames.push_back({static_cast<std::int16_t>(Little(bytes, at, 2)),
                      static_cast<std::int16_t>(Little(bytes, at + 2, 2))});
  }
  return frames;
}

std::optional<std::size_t> FirstSound(std::span<const StereoFrame> frames, std::size_t from) {
  for (std::size_t i = from; i < frames.size(); ++i) {
    if (!frames[i].Silent()) {
      return i;
    }
  }
  return std::nullopt;
}

std::size_t MatchingRun(std::span<const StereoFrame> frames, std::size_t at,
                        std::span<const std::int16_t> mono, std::size_t from) {
  std::size_t run = 0;
  // Ends at the first frame where either channel differs, or where either sequence runs out; a
  // start beyond the end gives 0.
  while (at + run < frames.size() && from + run < mono.size() &&
         frames[at + run].left == mono[from + run] && frames[at + run].right == mono[from + run]) {
    ++run;
  }
  return run;
}

}  // namespace riddled::test
