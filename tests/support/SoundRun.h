// What the sound tests share: the program run with its sound caught through SDL's disk driver,
// a copy of the program beside a Boom.wav of a test's own, and what Boom.wav should sound like.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/Audio.h"
#include "tests/support/DiskAudioRecorder.h"
#include "tests/support/RiddledProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {

// A run of the program with its sound going into a pipe.
class SoundRun {
 public:
  explicit SoundRun(TestDesktop& desktop, RiddledOptions options = {});

  RiddledProcess& Riddled() { return *riddled_; }
  const DiskAudioRecorder& Recorder() const { return recorder_; }

  // Waits until Boom.wav is decoded: the device, opened at the start to learn its format, is
  // closed once that is done and a moment of silence has gone out.
  bool WaitUntilReady() { return WaitForCloses(1); }
  // Waits until the device has been closed `count` times since the start.
  bool WaitForCloses(int count);

  // Ends the program with Escape and reads everything it played.
  std::vector<StereoFrame> EndAndListen();

 private:
  TestDesktop& desktop_;
  TempDir files_{"riddled-e2e-sound"};
  DiskAudioRecorder recorder_;
  std::optional<RiddledProcess> riddled_;
};

// A copy of the program in a directory of its own, beside whatever Boom.wav a test lays there.
class ProgramCopy {
 public:
  ProgramCopy();
  std::filesystem::path Binary() const { return directory_ / "riddled"; }
  std::filesystem::path Wav() const { return directory_ / "Boom.wav"; }

 private:
  TempDir directory_{"riddled-e2e-program"};
};

// Boom.wav's samples, where its first sound lies, and a copy of it changed by `change`.
const std::vector<std::int16_t>& Boom();
std::size_t FirstSoundInBoom();
void WriteBoomWith(const std::filesystem::path& wav,
                   const std::function<void(std::vector<std::uint8_t>&)>& change);

// Boom.wav played once from its first sample to its last (or to sample `end`), and nothing else
// before or after.
::testing::AssertionResult OneWholeBoom(const std::vector<StereoFrame>& frames,
                                        std::optional<std::size_t> end = std::nullopt);
::testing::AssertionResult Silent(const std::vector<StereoFrame>& frames);

}  // namespace riddled::test
