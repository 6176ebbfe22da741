// The bang: what reaches the sound device (SDL's disk driver, paced in real time), and how
// a missing or bad Boom.wav, or no sound device, leaves the shooting alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/support/Audio.h"
#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/SoundRun.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

TEST(Sound, IsSilenceUntilTheFirstShotAndTheDeviceRests) {
  TestDesktop desktop({});
  SoundRun run(desktop);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitUntilReady()) << Describe(run.Riddled());
  // Closed, the device plays nothing more: half a second without a byte.
  const std::uintmax_t played = run.Recorder().Bytes();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(run.Recorder().Bytes(), played);
  const std::vector<StereoFrame> frames = run.EndAndListen();
  EXPECT_EQ(run.Recorder().Closes(), 1);
  EXPECT_TRUE(Silent(frames));
}

TEST(Sound, OneShotPlaysBoomFromItsFirstSample) {
  ASSERT_EQ(FirstSoundInBoom(), 0u) << "Boom.wav starts with silence, so its first sample "
                                       "cannot be told apart from the silence before it";
  TestDesktop desktop({});
  SoundRun run(desktop);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitUntilReady()) << Describe(run.Riddled());
  ASSERT_TRUE(desktop.Shoot(640, 360));
  // The device opens for the bang and closes again when it has played out.
  ASSERT_TRUE(run.WaitForCloses(2)) << Describe(run.Riddled());
  const std::vector<StereoFrame> frames = run.EndAndListen();
  EXPECT_TRUE(OneWholeBoom(frames));
  EXPECT_TRUE(run.Riddled().ProgramStderrLines().empty()) << Describe(run.Riddled());
}

TEST(Sound, ASecondShotCutsTheFirstBangAndStartsOver) {
  TestDesktop desktop({});
  SoundRun run(desktop);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(run.WaitUntilReady()) << Describe(run.Riddled());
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
  ASSERT_TRUE(run.WaitForCloses(2)) << Describe(run.Riddled());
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

// Each case lays out a directory for a copy of the program, says what sound driver to use, and
// what the one line must say.
struct SoundTroubleCase {
  const char* name;
  std::function<void(const std::filesystem::path& wav)> make;
  const char* says;
  // What the program's environment has beyond SDL's disk driver writing into the test's pipe.
  std::vector<std::pair<std::string, std::string>> environment = {};
};

// Names the case in test listings, instead of dumping its bytes.
class SoundTrouble : public ::testing::TestWithParam<SoundTroubleCase> {};

// Whatever is wrong with the sound, the program says so once, in words for the user, and shoots
// in silence.
TEST_P(SoundTrouble, WarnsOnceAndShootsOnInSilence) {
  ProgramCopy program;
  GetParam().make(program.Wav());

  TestDesktop desktop({});
  RiddledOptions options;
  options.binary = program.Binary();
  options.environment = GetParam().environment;
  SoundRun run(desktop, options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(run.Riddled()));
  ASSERT_TRUE(desktop.Shoot(300, 300)) << Describe(run.Riddled());
  ASSERT_TRUE(desktop.Shoot(700, 400, 3)) << Describe(run.Riddled());
  ASSERT_TRUE(desktop.Shoot(1000, 600)) << Describe(run.Riddled());
  const std::vector<StereoFrame> frames = run.EndAndListen();
  EXPECT_TRUE(Silent(frames));
  const std::vector<std::string> lines = run.Riddled().ProgramStderrLines();
  ASSERT_EQ(lines.size(), 1u) << Describe(run.Riddled());
  EXPECT_EQ(lines[0].rfind("riddled: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("; carrying on without sound"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundTrouble,
    ::testing::Values(
        SoundTroubleCase{"Missing", [](const std::filesystem::path&) {},
                         "Boom.wav: No such file or directory"},
        SoundTroubleCase{"Empty", [](const std::filesystem::path& wav) { WriteBytes(wav, {}); },
                         "Boom.wav: an empty file"},
        SoundTroubleCase{
            "ADirectory",
            [](const std::filesystem::path& wav) { std::filesystem::create_directory(wav); },
            "Boom.wav: a directory, not a sound file"},
        // A pipe with no writer, and a device that never ends: neither is read at all.
        SoundTroubleCase{
            "APipe",
            [](const std::filesystem::path& wav) { ASSERT_EQ(mkfifo(wav.c_str(), 0600), 0); },
            "Boom.wav: not a regular file"},
        SoundTroubleCase{"DevZero",
                         [](const std::filesystem::path& wav) {
                           std::filesystem::create_symlink("/dev/zero", wav);
                         },
                         "Boom.wav: not a regular file"},
        // Cut inside the fmt chunk's fields.
        SoundTroubleCase{"TruncatedInTheHeader",
                         [](const std::filesystem::path& wav) {
                           WriteBoomWith(wav, [](auto& bytes) { bytes.resize(30); });
                         },
                         "Boom.wav: a damaged wave file"},
        SoundTroubleCase{
            "Text",
            [](const std::filesystem::path& wav) {
              const std::string text = "This is not a sound.\n";
              WriteBytes(wav, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            },
            "Boom.wav: not a wave file"},
        SoundTroubleCase{"Aac",
                         [](const std::filesystem::path& wav) {
                           const std::vector<std::uint8_t> data(4180, 0x5A);
                           WriteBytes(wav,
                                      WaveBytes({.formatTag = 0xFF, .bitsPerSample = 0}, data));
                         },
                         "Boom.wav: a compressed format that cannot be played (AAC)"},
        // MPEG layer 3 whose data holds no frame of it.
        SoundTroubleCase{"Mp3WithNoFrames",
                         [](const std::filesystem::path& wav) {
                           const std::vector<std::uint8_t> data(4180, 0xFF);
                           WriteBytes(wav,
                                      WaveBytes({.formatTag = 0x55, .bitsPerSample = 0}, data));
                         },
                         "Boom.wav: a damaged wave file"},
        // MS ADPCM whose block is too small to hold even a block's header.
        SoundTroubleCase{"AdpcmWithNoRoomForItsBlocks",
                         [](const std::filesystem::path& wav) {
                           const std::vector<std::uint8_t> data(4410, 0x40);
                           WriteBytes(wav, WaveBytes({.formatTag = 2, .bitsPerSample = 4}, data));
                         },
                         "Boom.wav: a damaged wave file"},
        // A good Boom.wav but no sound device at all.
        SoundTroubleCase{
            "NoAudioDriver",
            [](const std::filesystem::path& wav) { std::filesystem::copy_file(kBoomWav, wav); },
            "no sound device",
            {{"SDL_AUDIODRIVER", "nonexistent"}}},
        // ALSA with no device at all, as on a machine without a sound card: the library's own
        // complaints stay off the terminal, and the one line is the program's.
        SoundTroubleCase{
            "AlsaWithNoDevice",
            [](const std::filesystem::path& wav) { std::filesystem::copy_file(kBoomWav, wav); },
            "no sound device",
            {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", "/dev/null"}}},
        // No thread for the sound: the failure stays inside the sound's module, whose C++
        // runtime is not the program's.
        SoundTroubleCase{
            "NoThreadForIt",
            [](const std::filesystem::path& wav) { std::filesystem::copy_file(kBoomWav, wav); },
            "out of threads",
            {{"LD_PRELOAD", RIDDLED_REFUSE_SOUND_THREADS}}}),
    test::kCaseName);

// The program plays only the Boom.wav beside its own file, never one that happens to lie in the
// directory it was started from.
TEST(SoundFile, InTheWorkingDirectoryIsNeverPlayed) {
  ProgramCopy program;
  TempDir elsewhere("riddled-e2e-cwd");
  WriteBytes(elsewhere / "Boom.wav", SineWave());

  TestDesktop desktop({});
  RiddledOptions options;
  options.binary = program.Binary();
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
  ASSERT_TRUE(run.WaitUntilReady()) << Describe(run.Riddled());
  ASSERT_TRUE(desktop.Shoot(640, 360));
  ASSERT_TRUE(run.WaitForCloses(2)) << Describe(run.Riddled());
  EXPECT_TRUE(OneWholeBoom(run.EndAndListen()));
  EXPECT_TRUE(run.Riddled().ProgramStderrLines().empty()) << Describe(run.Riddled());
}

}  // namespace
}  // namespace riddled::test
