// The sound tests' shared run, program copy and expectations.
#include "tests/support/SoundRun.h"

#include <algorithm>
#include <span>

#include "tests/support/Polling.h"

namespace riddled::test {

// Runs the program with its sound written to a pipe, then checks the recorded frames against
// Boom.wav sample by sample. The recorder is built before the program starts, since the program is
// told the pipe's path through its environment. EndAndListen ends the run and hands over the
// frames, which OneWholeBoom or Silent then judges. The program is the last member, so it is
// destroyed before the recorder and the directory it writes into.
SoundRun::SoundRun(TestDesktop& desktop, RiddledOptions options)
    : desktop_(desktop), recorder_(files_ / "sound.pipe") {
  options.display = desktop.Server().DisplayName();
  options.environment.push_back({"SDL_AUDIODRIVER", "disk"});
  options.environment.push_back({"SDL_DISKAUDIOFILE", recorder_.Pipe().string()});
  riddled_.emplace(options);
}

bool SoundRun::WaitForCloses(int count) {
  return WaitUntil([&] { return recorder_.Closes() >= count; });
}

std::vector<StereoFrame> SoundRun::EndAndListen() {
  // EXPECT rather than ASSERT: a bad exit is recorded as a failure, but the frames are still
  // returned.
  EXPECT_EQ(desktop_.PressAndWaitForExit(*riddled_), 0) << Describe(*riddled_);
  recorder_.Settle();
  return recorder_.Frames();
}

ProgramCopy::ProgramCopy() {
  std::filesystem::copy_file(RIDDLED_BINARY, Binary());
  std::filesystem::permissions(Binary(), std::filesystem::perms::owner_all);
}

const std::vector<std::int16_t>& Boom() {
  // Read once, on the first call; later callers share the same samples.
  static const std::vector<std::int16_t> samples = ReadMonoWave(kBoomWav);
  return samples;
}

void WriteBoomWith(const std::filesystem::path& wav,
                   const std::function<void(std::vector<std::uint8_t>&)>& change) {
  std::vector<std::uint8_t> bytes = ReadBytes(kBoomWav);
  // The change sees the whole file, header included, and may resize it.
  change(bytes);
  WriteBytes(wav, bytes);
}

std::size_t FirstSoundInBoom() {
  std::size_t first = 0;
  // An entirely silent file gives its size, one past the last sample.
  while (first < Boom().size() && Boom()[first] == 0) {
    ++first;
  }
  return first;
}

::testing::AssertionResult OneWholeBoom(const std::vector<StereoFrame>& frames,
                                        std::optional<std::size_t> end) {
  const std::optional<std::size_t> start = FirstSound(frames);
  if (!start) {
    return ::testing::AssertionFailure() << "nothing but silence in " << frames.size() << " frames";
  }
  // An end beyond the last sample is clamped to the whole file.
  const std::span<const std::int16_t> boom =
      std::span(Boom()).first(std::min(end.value_or(Boom().size()), Boom().size()));
  const std::size_t first = FirstSoundInBoom();
  // Boom.wav's own leading zeros can't be told from the silence before it, so the match starts at
  // the first sound on both sides: with sound at frame 5000 and 12 leading zeros, frame 5000 is
  // held against sample 12.
  const std::size_t run = MatchingRun(frames, *start, boom, first);
  if (run != boom.size() - first) {
    const std::size_t at = *start + run;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the sound from frame " << *start << " follows Boom.wav (mono on both channels, "
            << "from its first sample) for " << run << " of " << boom.size() - first << " frames";
    // The run may have stopped because the recording ended, when there is no frame to show.
    if (at < frames.size() && first + run < boom.size()) {
      failure << "; frame " << at << " is (" << frames[at].left << ", " << frames[at].right
              << "), Boom.wav's sample " << first + run << " is " << Boom()[first + run];
    }
    return failure;
  }
  if (const std::optional<std::size_t> more = FirstSound(frames, *start + run)) {
    return ::testing::AssertionFailure() << "more sound at frame " << *more << " after the bang";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Silent(const std::vector<StereoFrame>& frames) {
  if (const std::optional<std::size_t> sound = FirstSound(frames)) {
    return ::testing::AssertionFailure() << "sound at frame " << *sound << " of " << frames.size();
  }
  return ::testing::AssertionSuccess();
}
}  // namespace riddled::test
