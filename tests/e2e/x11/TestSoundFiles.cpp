// Sound files a user may drop in that must cost nothing: a file cut short, or with sizes that say
// more than it holds, plays what it holds; huge and pathological files play their first minute,
// and the program stays as quick to leave and as small as ever.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "tests/support/Audio.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessStats.h"
#include "tests/support/SoundRun.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

using Clock = std::chrono::steady_clock;

// A peak far above what the program needs with a minute of sound (some 60 MiB at this screen's
// size) and far below what decoding such files whole took (1.7 to 3.6 GB).
constexpr long kMostKiB = 200 * 1024;

void PutLittle32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// A sound of 8-bit samples at `rate`, `bytes` long: a tone loud enough to hear, all the way.
void WriteLongEightBit(const std::filesystem::path& wav, std::uint32_t rate, std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) {
    data[i] = (i / 4) % 2 ? 0x50 : 0xB0;
  }
  WriteBytes(wav, WaveBytes({.sampleRate = rate, .bitsPerSample = 8}, data));
}

// The options that run `program`, with the sound file the test left beside it.
RiddledOptions Running(const ProgramCopy& program) {
  RiddledOptions options;
  options.binary = program.Binary();
  return options;
}

struct CostlessCase {
  const char* name;
  std::function<void(const std::filesystem::path& wav)> make;
  // What the bang must sound like, from the recording of a shot.
  std::function<::testing::AssertionResult(const std::vector<StereoFrame>&)> heard;
  // Whether the whole sound plays out within the test, or only its start is waited for.
  bool short_ = true;
};

::testing::AssertionResult SomeSound(const std::vector<StereoFrame>& frames) {
  if (!FirstSound(frames)) {
    return ::testing::AssertionFailure() << "nothing but silence in " << frames.size() << " frames";
  }
  return ::testing::AssertionSuccess();
}

// Boom.wav's data size is at bytes 40 to 43, its RIFF size at 4 to 7.
const CostlessCase kCostlessCases[] = {
    {"DataLongerThanTheFile",
     [](const std::filesystem::path& wav) {
       WriteBoomWith(wav, [](auto& bytes) {
         PutLittle32(bytes, 40, static_cast<std::uint32_t>(bytes.size() - 44 + 100000));
       });
     },
     [](const auto& frames) { return OneWholeBoom(frames); }},
    {"SizesOfAllOnes",
     [](const std::filesystem::path& wav) {
       WriteBoomWith(wav, [](auto& bytes) {
         PutLittle32(bytes, 4, 0xFFFFFFFFu);
         PutLittle32(bytes, 40, 0xFFFFFFFFu);
       });
     },
     [](const auto& frames) { return OneWholeBoom(frames); }},
    {"CutShortInsideASample",
     [](const std::filesystem::path& wav) {
       WriteBoomWith(wav, [](auto& bytes) { bytes.resize(44 + 2 * 9000 + 1); });
     },
     [](const auto& frames) { return OneWholeBoom(frames, 9000); }},
    {"SixteenMebibytesAt1000Hz",
     [](const std::filesystem::path& wav) { WriteLongEightBit(wav, 1000, 16 << 20); }, SomeSound,
     false},
    {"FifteenMegabytesAt8000Hz",
     [](const std::filesystem::path& wav) { WriteLongEightBit(wav, 8000, 15'000'000); }, SomeSound,
     false},
    // Sparse: two gibibytes of silence that cost the disk nothing, all claimed by the header.
    {"TwoGibibytesOfSilence",
     [](const std::filesystem::path& wav) {
       std::vector<std::uint8_t> head = WaveBytes({}, {});
       PutLittle32(head, 4, 0x7FFFFFF8u);
       PutLittle32(head, 40, 0x80000000u - 44);
       WriteBytes(wav, head);
       std::filesystem::resize_file(wav, 0x80000000u);
     },
     [](const auto& frames) { return Silent(frames); }, false},
};

class CostlessSound : public ::testing::TestWithParam<CostlessCase> {};

// The program is left at once, even while it may still be loading the sound.
TEST_P(CostlessSound, EscapeEndsTheProgramAtOnce) {
  ProgramCopy program;
  GetParam().make(program.Wav());
  TestDesktop desktop({});
  SoundRun run(desktop, Running(program));
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  const auto pressed = Clock::now();
  EXPECT_EQ(desktop.PressAndWaitForExit(run.Riddled()), 0) << Describe(run.Riddled());
  // Generous for a loaded machine; decoding such files on the event thread took seconds.
  EXPECT_LT(Clock::now() - pressed, 2s);
}

TEST_P(CostlessSound, PlaysWhatItHoldsInLittleMemoryAndSaysNothing) {
  ProgramCopy program;
  GetParam().make(program.Wav());
  TestDesktop desktop({});
  SoundRun run(desktop, Running(program));
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitUntilReady()) << Describe(run.Riddled());
  if (kFreedMemoryReturns) {
    EXPECT_LT(PeakResidentKiB(run.Riddled().Pid()), kMostKiB);
  }
  const std::uintmax_t before = run.Recorder().Bytes();
  ASSERT_TRUE(desktop.Shoot(640, 360));
  if (GetParam().short_) {
    ASSERT_TRUE(run.WaitForCloses(2)) << Describe(run.Riddled());
  } else {
    // A minute is not waited for: a fifth of a second of it.
    ASSERT_TRUE(WaitUntil([&] { return run.Recorder().Bytes() >= before + 44100 * 4 / 5; }));
  }
  const std::vector<StereoFrame> frames = run.EndAndListen();
  const std::vector<std::vector<StereoFrame>> sessions = run.Recorder().Sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(GetParam().heard(sessions[1]));
  EXPECT_TRUE(run.Riddled().ProgramStderrLines().empty()) << Describe(run.Riddled());
}

INSTANTIATE_TEST_SUITE_P(Files, CostlessSound, ::testing::ValuesIn(kCostlessCases),
                         test::kCaseName);

// SIGTERM, as a session's end sends it, ends the program at once whatever the sound is doing.
TEST(SoundFile, SigtermEndsTheProgramAtOnceWhileTheSoundLoads) {
  ProgramCopy program;
  WriteLongEightBit(program.Wav(), 1000, 16 << 20);
  TestDesktop desktop({});
  SoundRun run(desktop, Running(program));
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  const auto sent = Clock::now();
  ASSERT_EQ(kill(run.Riddled().Pid(), SIGTERM), 0);
  const std::optional<int> status = run.Riddled().WaitForExit(5s);
  ASSERT_TRUE(status) << Describe(run.Riddled());
  EXPECT_EQ(*status, 0);
  EXPECT_LT(Clock::now() - sent, 2s);
}

// A large Boom.wav takes a while to decode at the start; a shot in that while plays the sound as
// soon as it is ready, rather than nothing.
TEST(SoundFile, AShotWhileALargeFileDecodesPlaysItOnceReady) {
  ProgramCopy program;
  // A minute at four times the device's rate, some 46 MB: every frame is converted.
  ChildOptions sox;
  sox.argv = {"sox", "-V1", "-n", "-r", "192000", "-c", "2", "-b", "16"};
  sox.argv.insert(sox.argv.end(),
                  {program.Wav().string(), "synth", "60", "sine", "440", "vol", "0.5"});
  sox.environment = {"PATH=/usr/bin:/bin"};
  ASSERT_EQ(ChildProcess(sox).WaitForExit(60s), 0);
  TestDesktop desktop({});
  SoundRun run(desktop, Running(program));
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(desktop.Shoot(640, 360));
  // A fifth of a second of the bang, whenever it starts: the decode takes a second or two here,
  // many times that under the sanitizers, so the wait is long enough for either.
  constexpr auto kDecodeWithin = 90s;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::vector<StereoFrame> frames = run.Recorder().Frames();
        const std::optional<std::size_t> start = FirstSound(frames);
        return start && frames.size() - *start >= 44100 / 5;
      },
      kDecodeWithin))
      << Describe(run.Riddled());
  run.EndAndListen();
  EXPECT_TRUE(run.Riddled().ProgramStderrLines().empty()) << Describe(run.Riddled());
}

// A file replaced while the program runs, or removed and put back, is heard at the very next
// shot, every time: the program sees the change as it happens and decodes the new sound at once,
// and a shot that comes before that is done plays the new sound as soon as it is ready. Never the
// old one, and never nothing.
TEST(SoundFile, ChangedWhileTheProgramRunsIsHeardAtTheVeryNextShot) {
  ProgramCopy program;
  std::filesystem::copy_file(kBoomWav, program.Wav());
  TestDesktop desktop({});
  SoundRun run(desktop, Running(program));
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitUntilReady()) << Describe(run.Riddled());
  const std::filesystem::path made = program.Wav().string() + ".new";
  // Two sounds taken in turn: Boom.wav cut to one length or the other.
  const std::size_t lengths[] = {5000, 9000};
  std::vector<std::size_t> played;
  for (int round = 0; round < 8; ++round) {
    const std::size_t length = lengths[round % 2];
    WriteBoomWith(made, [&](auto& bytes) { bytes.resize(44 + 2 * length); });
    if (round % 4 < 2) {
      // As an editor saves: a new file renamed over the old one.
      std::filesystem::rename(made, program.Wav());
    } else {
      std::filesystem::remove(program.Wav());
      std::this_thread::sleep_for(100ms);
      std::filesystem::rename(made, program.Wav());
    }
    // At once, or after a pause in which the new sound is long decoded.
    if (round % 2 == 1) {
      std::this_thread::sleep_for(300ms);
    }
    played.push_back(length);
    ASSERT_TRUE(desktop.Shoot(200 + 100 * round, 300)) << Describe(run.Riddled());
    ASSERT_TRUE(run.WaitForCloses(static_cast<int>(played.size()) + 1))
        << "round " << round << ": " << Describe(run.Riddled());
  }
  run.EndAndListen();
  const std::vector<std::vector<StereoFrame>> sessions = run.Recorder().Sessions();
  ASSERT_EQ(sessions.size(), played.size() + 1);
  for (std::size_t shot = 0; shot < played.size(); ++shot) {
    EXPECT_TRUE(OneWholeBoom(sessions[shot + 1], played[shot])) << "shot " << shot;
  }
  EXPECT_TRUE(run.Riddled().ProgramStderrLines().empty()) << Describe(run.Riddled());
}

}  // namespace
}  // namespace riddled::test
