// Reading a wave file with libsndfile, through the program's own open file.
#include "platform/sdl/WaveReader.h"

#include <sndfile.h>

#include <algorithm>
#include <string_view>

#include "platform/PlatformError.h"
#include "platform/formats/WaveHeader.h"

namespace riddled::platform::sdl {

// libsndfile's reads, seeks and length, all answered from the file the program opened itself.
struct WaveReaderIo {
  static sf_count_t Length(void* self) {
    return static_cast<sf_count_t>(static_cast<WaveReader*>(self)->file_.Size());
  }
  // Moves only `position_`; the file itself is read at explicit offsets. A place past the end is
  // accepted, and a read there returns nothing.
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    WaveReader& reader = *static_cast<WaveReader*>(self);
    const auto size = static_cast<sf_count_t>(reader.file_.Size());
    const sf_count_t from = whence == SEEK_CUR   ? static_cast<sf_count_t>(reader.position_)
                            : whence == SEEK_END ? size
                                                 : 0;
    // The target would lie before the start: at position 100, SEEK_CUR with -101 gives -101 <
    // -100, so the seek fails and the position stays put.
    if (offset < -from) {
      return -1;
    }
    reader.position_ = static_cast<std::uint64_t>(from + offset);
    return from + offset;
  }
  static sf_count_t Read(void* into, sf_count_t count, void* self) {
    WaveReader& reader = *static_cast<WaveReader*>(self);
    // A negative count becomes zero, as the cast would otherwise make it a huge length. A short
    // read moves the position by only what arrived.
    const std::size_t read = reader.file_.ReadAt(
        reader.position_, std::span(static_cast<std::uint8_t*>(into),
                                    static_cast<std::size_t>(std::max<sf_count_t>(count, 0))));
    reader.position_ += read;
    return static_cast<sf_count_t>(read);
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) {
    return static_cast<sf_count_t>(static_cast<WaveReader*>(self)->position_);
  }
};

namespace {

// The entries are matched by position: length, seek, read, write, tell. The table holds no state,
// so readers can share it; each passes itself as `self`.
SF_VIRTUAL_IO kIo = {&WaveReaderIo::Length, &WaveReaderIo::Seek, &WaveReaderIo::Read,
                     &WaveReaderIo::Write, &WaveReaderIo::Tell};

// Why libsndfile would not open a file, in the program's words: what its header says is wrong
// with it, or the name of an encoding nothing here decodes, or else that it is damaged.
WaveHeader HeaderOf(const SoundFile& file) {
  // Reads at its own offsets and leaves `position_` alone, so it can run while libsndfile has the
  // file open.
  return ReadWaveHeader(file.Size(), [&](std::uint64_t offset, std::span<std::uint8_t> into) {
    return file.ReadAt(offset, into);
  });
}

// libsndfile's reason, as a clause: without its full stop.
std::string LibraryReason(SNDFILE* sndfile) {
  std::string reason = sf_strerror(sndfile);
  if (!reason.empty() && reason.back() == '.') {
    reason.pop_back();
  }
  return reason;
}

// Runs the program's own header checks and returns the text of the first refusal; if none objects,
// the file is called damaged and libsndfile's reason is added.
std::string WhyNot(const SoundFile& file) {
  // With no handle to ask, a null one gives the error of the last failed open.
  const std::string library = LibraryReason(nullptr);
  try {
    const WaveHeader header = HeaderOf(file);
    CheckDecodable(header);
    CheckLayout(header);
  } catch (const WaveRefusal& refusal) {
    return refusal.what();
  }
  return "a damaged wave file (" + library + ")";
}

// Several libsndfile positions share a speaker: mono, centre and front centre are all the front
// centre. Rear and side stay apart, and a position not listed becomes kUnknown.
Speaker SpeakerOf(int position) {
  switch (position) {
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
      return Speaker::kFrontCentre;
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
      return Speaker::kFrontLeft;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
      return Speaker::kFrontRight;
    case SF_CHANNEL_MAP_REAR_CENTER:
      return Speaker::kBackCentre;
    case SF_CHANNEL_MAP_REAR_LEFT:
      return Speaker::kBackLeft;
    case SF_CHANNEL_MAP_REAR_RIGHT:
      return Speaker::kBackRight;
    case SF_CHANNEL_MAP_LFE:
      return Speaker::kLowFrequency;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
      return Speaker::kFrontLeftOfCentre;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
      return Speaker::kFrontRightOfCentre;
    case SF_CHANNEL_MAP_SIDE_LEFT:
      return Speaker::kSideLeft;
    case SF_CHANNEL_MAP_SIDE_RIGHT:
      return Speaker::kSideRight;
    case SF_CHANNEL_MAP_TOP_CENTER:
      return Speaker::kTopCentre;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
      return Speaker::kTopFrontLeft;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
      return Speaker::kTopFrontRight;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
      return Speaker::kTopFrontCentre;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
      return Speaker::kTopBackLeft;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
      return Speaker::kTopBackRight;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
      return Speaker::kTopBackCentre;
    default:
      return Speaker::kUnknown;
  }
}

}  // namespace

WaveReader::WaveReader(const std::filesystem::path& file) : name_(file.string()), file_(file) {
  if (file_.Size() == 0) {
    throw PlatformError(name_, "an empty file");
  }
  SF_INFO info{};
  // libsndfile keeps `this` for its callbacks, so the reader must stay at the same address while
  // the handle is open.
  sndfile_.reset(sf_open_virtual(&kIo, SFM_READ, &info, this));
  if (!sndfile_) {
    throw PlatformError(name_, WhyNot(file_));
  }
  auto refuse = [&](const std::string& why) { throw PlatformError(name_, why); };
  // libsndfile opens many other kinds of audio file too, so a successful open does not yet mean a
  // wave file.
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64 &&
      container != SF_FORMAT_W64) {
    refuse("not a wave file");
  }
  if (info.channels > kMostChannels) {
    refuse(std::to_string(info.channels) + " channels, more than the " +
           std::to_string(kMostChannels) + " that can be played");
  }
  // Zero must not pass: WaveDecoder divides by this rate.
  if (info.samplerate <= 0 || static_cast<std::uint32_t>(info.samplerate) > kHighestSampleRate) {
    refuse("a sample rate of " + std::to_string(info.samplerate) + " Hz, which cannot be played");
  }
  if (info.frames <= 0) {
    refuse("a wave file that holds no sound");
  }
  rate_ = info.samplerate;
  frames_ = static_cast<std::uint64_t>(info.frames);
  if (container != SF_FORMAT_W64) {
    // The last block of a compressed sound is padded out; the fact chunk, which libsndfile
    // leaves unread, says where the sound ends.
    try {
      const WaveHeader header = HeaderOf(file_);
      if (header.Compressed() && header.factFrames) {
        // The smaller count wins: 4096 frames with a fact of 4000 gives 4000, while a fact of 9999
        // leaves 4096. The read methods do not stop at this count; WaveDecoder keeps to it by
        // limiting what it asks for.
        frames_ = std::min<std::uint64_t>(frames_, *header.factFrames);
      }
    } catch (const WaveRefusal&) {
      // What libsndfile reads, it reads to its own end.
    }
  }
  // Compares the sample encoding alone. WaveDecoder relies on this to decide whether samples may
  // be passed on unconverted.
  pcm16_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  std::vector<int> positions(static_cast<std::size_t>(info.channels));
  // The size is in bytes and must match the channel count, 8 for stereo with 4-byte ints. A single
  // invalid position discards the whole map.
  if (sf_command(sndfile_.get(), SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                 static_cast<int>(positions.size() * sizeof(int))) == SF_TRUE &&
      std::none_of(positions.begin(), positions.end(),
                   [](int position) { return position == SF_CHANNEL_MAP_INVALID; })) {
    std::transform(positions.begin(), positions.end(), std::back_inserter(layout_), SpeakerOf);
  } else {
    // The layout needs one entry per channel here as well, since the read methods use its size as
    // the channel count.
    layout_ = StandardLayout(info.channels);
  }
}

WaveReader::~WaveReader() = default;

// Ends libsndfile's use of the file only; the descriptor belongs to `file_`.
void WaveReader::Closer::operator()(sf_private_tag* sndfile) const { sf_close(sndfile); }

// Turns libsndfile's result into a frame count, with a negative one taken as zero. Zero on the
// very first read throws, because the header promised sound; after some frames have been read,
// zero simply means the end.
std::size_t WaveReader::Counted(std::int64_t frames) {
  const auto read = static_cast<std::size_t>(std::max<std::int64_t>(frames, 0));
  if (read == 0 && framesRead_ == 0) {
    throw PlatformError(name_, "a damaged wave file (" + LibraryReason(sndfile_.get()) + ")");
  }
  framesRead_ += read;
  return read;
}

std::size_t WaveReader::ReadFloat(std::span<float> into) {
  // libsndfile counts in frames, not single samples: a span of 16384 floats in stereo asks for
  // 8192 frames, and the return value is in frames too.
  return Counted(sf_readf_float(sndfile_.get(), into.data(),
                                static_cast<sf_count_t>(into.size() / layout_.size())));
}

std::size_t WaveReader::ReadSamples(std::span<std::int16_t> into) {
  // For a 16-bit PCM file the samples arrive unscaled, which WaveDecoder's exact path depends on.
  return Counted(sf_readf_short(sndfile_.get(), into.data(),
                                static_cast<sf_count_t>(into.size() / layout_.size())));
}

}  // namespace riddled::platform::sdl
