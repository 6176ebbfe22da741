// Wave files made and heard by sox, for the tests of both sound devices: the kinds of file a user
// may drop in, and how alike two sounds are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/Audio.h"
#include "tests/support/NamedCase.h"

namespace riddled::test {

// Runs sox, quietly, to its end; throws std::runtime_error when it fails.
void RunSox(const std::vector<std::string>& arguments);

// The test sound as sox's effects: two tones, loud from the first sample to the last, so that a
// beginning or an end that goes missing shows.
std::vector<std::string> Tones(const std::string& seconds);

// A kind of wave file, made of the tones.
struct WaveKind {
  const char* name;
  std::vector<std::string> format;  // sox's arguments for the rate, the channels, the encoding
  const char* seconds = "0.3";
  // Changes the file sox made, for what sox does not write.
  std::function<void(const std::filesystem::path& wav)> change = nullptr;
  // Whether sox reads the changed file, so that its reading is the reference; for a kind sox
  // does not read, the reference is the file sox made.
  bool soxReads = true;
};

// The kinds both sound devices play: every encoding sox writes, MPEG layer 3 inside a wave
// file, chunks of odd sizes around the samples, a file cut short inside a frame, rates other than
// the device's, a 50 ms click and a sound longer than a minute. Multichannel files are stereo,
// which stands for the extensible header (Wine gives a mono or three-channel extensible file
// channels of its own choosing).
const std::vector<WaveKind>& WaveKinds();

// Makes `wav` of that kind; with `made`, keeps there the file sox made before the kind's change.
void MakeWave(const WaveKind& kind, const std::filesystem::path& wav,
              const std::filesystem::path& made = {});

// Chunks of odd sizes, each with its pad byte: a LIST before the format, junk between the format
// and the samples, an id3 chunk after them.
void AddOddChunks(const std::filesystem::path& wav);

// Cuts the file inside its last frames, as a copy that stopped short would.
void CutShort(const std::filesystem::path& wav);

// 16-bit little-endian samples, and a sound's left channel.
std::vector<std::int16_t> Samples16(std::span<const std::uint8_t> bytes);
std::vector<std::int16_t> LeftChannel(std::span<const StereoFrame> frames);

// How alike two runs of samples are in shape, whatever their loudness: 1 for the same.
double Likeness(std::span<const std::int16_t> a, std::span<const std::int16_t> b);

}  // namespace riddled::test
