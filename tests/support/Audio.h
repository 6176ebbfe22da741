// Sounds on both sides of the program: WAV files to give it, and what SDL's disk audio driver
// wrote for it (raw signed 16-bit little-endian stereo frames at 44.1 kHz, no header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/Files.h"

namespace riddled::test {

// The samples of a 16-bit mono 44.1 kHz PCM WAV file, read by the tests' own small parser;
// throws std::runtime_error for any other file, since the tests compare against these.
std::vector<std::int16_t> ReadMonoWave(const std::filesystem::path& file);

struct WaveLayout {
  std::uint16_t formatTag = 1;  // 1 is PCM
  std::uint16_t channels = 1;
  std::uint32_t sampleRate = 44100;
  std::uint16_t bitsPerSample = 16;
};
// A canonical RIFF/WAVE file: a 16-byte fmt chunk and a data chunk.
std::vector<std::uint8_t> WaveBytes(const WaveLayout& layout, std::span<const std::uint8_t> data);
// A second of a 440 Hz tone, as 16-bit mono 44.1 kHz: a sound no gunshot resembles.
std::vector<std::uint8_t> SineWave();

struct StereoFrame {
  std::int16_t left = 0;
  std::int16_t right = 0;
  bool Silent() const { return left == 0 && right == 0; }
};

std::vector<StereoFrame> ReadDiskOutput(const std::filesystem::path& file);

// The first frame at or after `from` that is not silence.
std::optional<std::size_t> FirstSound(std::span<const StereoFrame> frames, std::size_t from = 0);
// How many frames from frames[at] on carry mono[from], mono[from + 1], ... on both channels.
std::size_t MatchingRun(std::span<const StereoFrame> frames, std::size_t at,
                        std::span<const std::int16_t> mono, std::size_t from = 0);

}  // namespace riddled::test
