// What a wave file says about itself: its format, its length, and where its samples lie, found by
// walking its RIFF chunks without trusting a single size in it. Decoding the samples is left to a
// decoder; this finds what the decoder is to be handed, and says in a user's words why a file
// cannot be played.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace riddled::platform {

// Reads the file's bytes from `offset` into `into`, as many as there are; returns how many.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// The encodings a wave file names in its format tag (or, for WAVE_FORMAT_EXTENSIBLE, in the first
// two bytes of its sub-format GUID).
namespace wave_encoding {
constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kMsAdpcm = 0x0002;
constexpr std::uint16_t kFloat = 0x0003;
constexpr std::uint16_t kALaw = 0x0006;
constexpr std::uint16_t kMuLaw = 0x0007;
constexpr std::uint16_t kImaAdpcm = 0x0011;
constexpr std::uint16_t kGsm610 = 0x0031;
constexpr std::uint16_t kG721Adpcm = 0x0040;
constexpr std::uint16_t kMpegLayer3 = 0x0055;
constexpr std::uint16_t kExtensible = 0xFFFE;
}  // namespace wave_encoding

struct WaveHeader {
  // The fmt chunk's fields, as far as any decoder reads them.
  std::vector<std::uint8_t> format;
  // The length in frames that a fact chunk gives, if there is one.
  std::optional<std::uint32_t> factFrames;
  // Where the first data chunk's samples start, and how many bytes of them the file really holds.
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;

  // The encoding: the format tag, or for an extensible format its sub-format's tag.
  std::uint16_t Encoding() const;
  std::uint16_t Channels() const;
  std::uint32_t SampleRate() const;
  std::uint16_t BlockAlign() const;
  std::uint16_t BitsPerSample() const;
  // Whether the samples come in compressed blocks, whose last one a fact chunk may cut short.
  bool Compressed() const;
};

// Why a file cannot be played, in words for the user of the program.
class WaveRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The highest sample rate a sound may have: beyond it, converting to the device's rate would need
// more memory than the sound is worth.
constexpr std::uint32_t kHighestSampleRate = 1'000'000;
constexpr std::uint16_t kMostChannels = 8;

// Reads the header of a RIFF or RF64 file of `fileSize` bytes. Sizes that run past the end of the
// file are cut to it: a file cut short plays what it holds. Throws WaveRefusal when the file is not
// a wave file, gives no format or holds no sound. What the format says is judged by the checks
// below.
WaveHeader ReadWaveHeader(std::uint64_t fileSize, const ReadAt& read);

// Throws WaveRefusal, naming the format as users know it, when the samples are in an encoding
// that libsndfile does not decode. (A system's own wave device plays what its codecs play.)
void CheckDecodable(const WaveHeader& header);

// Throws WaveRefusal when the format describes no sound any device could play: no channels, rate
// or block size, or more of them than can be played. A system's own wave device may divide by
// such a header's zeros or trust its channel count too far, so no device is handed one.
void CheckLayout(const WaveHeader& header);

}  // namespace riddled::platform
