// Reading a RIFF/WAVE file of PCM samples, strictly: a file that is not whole is refused.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

namespace riddled::platform {

enum class SampleFormat { U8, S16, S32, F32 };

struct WaveData {
  SampleFormat format = SampleFormat::S16;
  int channels = 0;
  int sampleRate = 0;
  std::span<const std::uint8_t> samples;  // little-endian frames, inside the parsed bytes
};

class WaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws WaveError saying what is wrong with the file.
WaveData ParseWave(std::span<const std::uint8_t> bytes);

}  // namespace riddled::platform
