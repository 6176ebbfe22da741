// The bang: what reaches the sound device (SDL's disk driver, paced in real time), and how
// a missing or bad Boom.wav, or no sound device, leaves the shooting alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "Audio.h"
#include "Polling.h"
#include "TestDesktop.h"

namespace riddled::e2e {
namespace {

// The disk driver writes four bytes a frame; 64 KiB is about 0.4 s of output.
constexpr std::uintmax_t kSomeOutput = 64 * 1024;

std::uintmax_t SizeOf(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

// A run of the program with its sound going into a file.
class SoundRun {
 public:
  explicit SoundRun(TestDesktop& desktop, RiddledOptions options = {})
      : desktop_(desktop), output_(files_ / "sound.raw") {
    options.display = desktop.Server().DisplayName();
    options.environment.push_back({"SDL_AUDIODRIVER", "disk"});
    options.environment.push_back({"SDL_DISKAUDIOFILE", output_.string()});
    riddled_.emplace(options);
  }

  RiddledProcess& Riddled() { return *riddled_; }
  const std::filesystem::path& Output() const { return output_; }

  // Waits until the device has written `more` bytes beyond what it had written at the start of
  // the wait: the output is buffered, so the program has played at least that much less a
  // buffer's worth.
  bool WaitForMoreOutput(std::uintmax_t more) {
    const std::uintmax_t start = SizeOf(output_);
    return WaitUntil([&] { return SizeOf(output_) >= start + more; });
  }

  // Ends the program with Escape, which closes the device and so flushes the file, and reads
  // everything that was played.
  std::vector<StereoFrame> EndAndListen() {
    EXPECT_EQ(desktop_.PressAndWaitForExit(*riddled_), 0) << Describe(*riddled_);
    return std::filesystem::exists(output_) ? ReadDiskOutput(output_) : std::vector<StereoFrame>{};
  }

 private:
  TestDesktop& desktop_;
  TempDir files_{"riddled-e2e-sound"};
  std::filesystem::path output_;
  std::optional<RiddledProcess> riddled_;
};

const std::vector<std::int16_t>& Boom() {
  static const std::vector<std::int16_t> samples = ReadMonoWave(kBoomWav);
  return samples;
}

// Where the bang's first sound lies, counted from Boom.wav's first sample.
std::size_t FirstSoundInBoom() {
  std::size_t first = 0;
  while (first < Boom().size() && Boom()[first] == 0) {
    ++first;
  }
  return first;
}

// Boom.wav played once from its first sample to its last, and nothing else before or after.
::testing::AssertionResult OneWholeBoom(const std::vector<StereoFrame>& frames) {
  const std::optional<std::size_t> start = FirstSound(frames);
  if (!start) {
    return ::testing::AssertionFailure() << "nothing but silence in " << frames.size() << " frames";
  }
  const std::size_t first = FirstSoundInBoom();
  const std::size_t run = MatchingRun(frames, *start, Boom(), first);
  if (run != Boom().size() - first) {
    const std::size_t at = *start + run;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the sound from frame " << *start << " follows Boom.wav (mono on both channels, "
            << "from its first sample) for " << run << " of " << Boom().size() - first << " frames";
    if (at < frames.size()) {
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

TEST(Sound, IsSilenceUntilTheFirstShot) {
  TestDesktop desktop({});
  SoundRun run(desktop);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  // The device is opened when the window comes up, and plays silence from then on.
  ASSERT_TRUE(run.WaitForMoreOutput(kSomeOutput)) << Describe(run.Riddled());
  const std::vector<StereoFrame> frames = run.EndAndListen();
  EXPECT_GE(frames.size(), kSomeOutput / 4);
  EXPECT_TRUE(Silent(frames));
}

TEST(Sound, OneShotPlaysBoomFromItsFirstSample) {
  ASSERT_EQ(FirstSoundInBoom(), 0u) << "Boom.wav starts with silence, so its first sample "
                                       "cannot be told apart from the silence before it";
  TestDesktop desktop({});
  SoundRun run(desktop);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitForMoreOutput(16 * 1024)) << Describe(run.Riddled());
  ASSERT_TRUE(desktop.Shoot(640, 360));
  ASSERT_TRUE(run.WaitForMoreOutput(Boom().size() * 4 + kSomeOutput));
  const std::vector<StereoFrame> frames = run.EndAndListen();
  EXPECT_TRUE(OneWholeBoom(frames));
  EXPECT_TRUE(run.Riddled().ProgramStderrLines().empty()) << Describe(run.Riddled());
}

TEST(Sound, ASecondShotCutsTheFirstBangAndStartsOver) {
  TestDesktop desktop({});
  SoundRun run(desktop);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitForMoreOutput(16 * 1024)) << Describe(run.Riddled());
  const auto firstPress = std::chrono::steady_clock::now();
  ASSERT_TRUE(desktop.Shoot(400, 300));
  // The second press waits for the first shot's hole (a press during a shot is dropped), then
  // comes about 100 ms after the first, well inside the bang.
  std::this_thread::sleep_until(firstPress + 100ms);
  const auto gap = std::chrono::steady_clock::now() - firstPress;
  ASSERT_TRUE(desktop.Shoot(800, 400));
  if (gap > 300ms) {
    GTEST_SKIP() << "the machine took too long over the first shot to press again within a bang";
  }
  ASSERT_TRUE(run.WaitForMoreOutput(Boom().size() * 4 + kSomeOutput));
  const std::vector<StereoFrame> frames = run.EndAndListen();

  const std::size_t first = FirstSoundInBoom();
  const std::optional<std::size_t> start = FirstSound(frames);
  ASSERT_TRUE(start) << "nothing was played";
  const std::size_t firstRun = MatchingRun(frames, *start, Boom(), first);
  EXPECT_GT(firstRun, 0u);
  EXPECT_LT(firstRun, Boom().size() - first) << "the first bang played to its end";
  // At most a device buffer of silence may come between the two, while the queue is refilled.
  const std::optional<std::size_t> restart = FirstSound(frames, *start + firstRun);
  ASSERT_TRUE(restart) << "the second bang was never played";
  std::vector<StereoFrame> rest(frames.begin() + static_cast<std::ptrdiff_t>(*restart),
                                frames.end());
  EXPECT_TRUE(OneWholeBoom(rest)) << "after the cut at frame " << *start + firstRun;
}

// Each case lays out a directory for a copy of the program, and says what sound driver to use.
struct SoundTroubleCase {
  const char* name;
  std::function<void(const std::filesystem::path& wav)> make;
  const char* driver = "disk";
};

// Names the case in test listings, instead of dumping its bytes.
void PrintTo(const SoundTroubleCase& c, std::ostream* out) { *out << c.name; }

void WriteBoomWith(const std::filesystem::path& wav,
                   const std::function<void(std::vector<std::uint8_t>&)>& change) {
  std::vector<std::uint8_t> bytes = ReadBytes(kBoomWav);
  change(bytes);
  WriteBytes(wav, bytes);
}

class SoundTrouble : public ::testing::TestWithParam<SoundTroubleCase> {};

// Whatever is wrong with the sound, the program says so once and shoots in silence.
TEST_P(SoundTrouble, WarnsOnceAndShootsOnInSilence) {
  TempDir program("riddled-e2e-program");
  const std::filesystem::path binary = program / "riddled";
  std::filesystem::copy_file(RIDDLED_BINARY, binary);
  std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
  GetParam().make(program / "Boom.wav");

  TestDesktop desktop({});
  RiddledOptions options;
  options.binary = binary;
  if (std::string(GetParam().driver) != "disk") {
    options.environment.push_back({"SDL_AUDIODRIVER", GetParam().driver});
  }
  SoundRun run(desktop, options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(desktop.Shoot(300, 300)) << Describe(run.Riddled());
  ASSERT_TRUE(desktop.Shoot(700, 400, 3)) << Describe(run.Riddled());
  ASSERT_TRUE(desktop.Shoot(1000, 600)) << Describe(run.Riddled());
  const std::vector<StereoFrame> frames = run.EndAndListen();
  EXPECT_TRUE(Silent(frames));
  const std::vector<std::string> lines = run.Riddled().ProgramStderrLines();
  EXPECT_EQ(lines.size(), 1u) << Describe(run.Riddled());
  EXPECT_TRUE(!lines.empty() && lines[0].rfind("riddled: ", 0) == 0) << Describe(run.Riddled());
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundTrouble,
    ::testing::Values(
        SoundTroubleCase{"Missing", [](const std::filesystem::path&) {}},
        SoundTroubleCase{"Empty", [](const std::filesystem::path& wav) { WriteBytes(wav, {}); }},
        SoundTroubleCase{
            "ADirectory",
            [](const std::filesystem::path& wav) { std::filesystem::create_directory(wav); }},
        // Cut inside the fmt chunk's fields.
        SoundTroubleCase{"TruncatedInTheHeader",
                         [](const std::filesystem::path& wav) {
                           WriteBoomWith(wav, [](auto& bytes) { bytes.resize(30); });
                         }},
        SoundTroubleCase{
            "Text",
            [](const std::filesystem::path& wav) {
              const std::string text = "This is not a sound.\n";
              WriteBytes(wav, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            }},
        SoundTroubleCase{"TwentyFourBit",
                         [](const std::filesystem::path& wav) {
                           const std::vector<std::uint8_t> data(3 * 4410, 0x40);
                           WriteBytes(wav, WaveBytes({.bitsPerSample = 24}, data));
                         }},
        SoundTroubleCase{"AdpcmFormatTag",
                         [](const std::filesystem::path& wav) {
                           const std::vector<std::uint8_t> data(4410, 0x40);
                           WriteBytes(wav, WaveBytes({.formatTag = 2, .bitsPerSample = 4}, data));
                         }},
        // The data chunk's size field (bytes 40 to 43 of this canonical file) says 100000
        // bytes more than there are.
        SoundTroubleCase{"DataLongerThanTheFile",
                         [](const std::filesystem::path& wav) {
                           WriteBoomWith(wav, [](auto& bytes) {
                             std::uint32_t size = bytes[40] | bytes[41] << 8 | bytes[42] << 16 |
                                                  static_cast<std::uint32_t>(bytes[43]) << 24;
                             size += 100000;
                             for (int i = 0; i < 4; ++i) {
                               bytes[40 + static_cast<std::size_t>(i)] =
                                   static_cast<std::uint8_t>(size >> (8 * i));
                             }
                           });
                         }},
        // A good Boom.wav but no sound device at all.
        SoundTroubleCase{
            "NoAudioDriver",
            [](const std::filesystem::path& wav) { std::filesystem::copy_file(kBoomWav, wav); },
            "nonexistent"}),
    [](const auto& test) { return std::string(test.param.name); });

// The program plays only the Boom.wav beside its own file, never one that happens to lie in the
// directory it was started from.
TEST(SoundFile, InTheWorkingDirectoryIsNeverPlayed) {
  TempDir program("riddled-e2e-program");
  const std::filesystem::path binary = program / "riddled";
  std::filesystem::copy_file(RIDDLED_BINARY, binary);
  std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
  TempDir elsewhere("riddled-e2e-cwd");
  WriteBytes(elsewhere / "Boom.wav", SineWave());

  TestDesktop desktop({});
  RiddledOptions options;
  options.binary = binary;
  options.workingDirectory = elsewhere.Path();
  SoundRun run(desktop, options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(desktop.Shoot(300, 300));
  ASSERT_TRUE(desktop.Shoot(900, 500));
  // Half a second more, in which a bang would have been played. With no sound to play the
  // program never opens the device, and then there is no output at all.
  std::this_thread::sleep_for(500ms);
  const std::vector<StereoFrame> frames = run.EndAndListen();
  EXPECT_TRUE(Silent(frames));
  const std::vector<std::string> lines = run.Riddled().ProgramStderrLines();
  EXPECT_EQ(lines.size(), 1u) << Describe(run.Riddled());
}

TEST(SoundFile, BesideTheProgramWinsOverOneInTheWorkingDirectory) {
  TempDir elsewhere("riddled-e2e-cwd");
  WriteBytes(elsewhere / "Boom.wav", SineWave());

  TestDesktop desktop({});
  RiddledOptions options;
  options.workingDirectory = elsewhere.Path();
  SoundRun run(desktop, options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitForMoreOutput(16 * 1024));
  ASSERT_TRUE(desktop.Shoot(640, 360));
  ASSERT_TRUE(run.WaitForMoreOutput(Boom().size() * 4 + kSomeOutput));
  EXPECT_TRUE(OneWholeBoom(run.EndAndListen()));
  EXPECT_TRUE(run.Riddled().ProgramStderrLines().empty()) << Describe(run.Riddled());
}

}  // namespace
}  // namespace riddled::e2e
