// The sound going away or never being there: the program shoots on in silence.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/support/Audio.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenProbe.h"
#include "tests/support/SoundRun.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/XServer.h"
#include "tests/survive/SurviveSupport.h"

namespace riddled::test {
namespace {

bool PulseAudioInstalled() { return Installed("pulseaudio") && Installed("pactl"); }

test::RiddledOptions SoundTo(const test::TestDesktop& desktop, const PulseServer& pulse) {
  test::RiddledOptions options = desktop.Riddled();
  options.environment = pulse.ClientEnvironment();
  return options;
}

// riddled over a test desktop, its sound going to a PulseAudio server of the test's own.
struct ShootingIntoPulse {
  PulseServer pulse;
  test::TestDesktop desktop{test::XServerOptions{}};
  test::RiddledProcess riddled{SoundTo(desktop, pulse)};

  // The screen frozen and a first shot's bang played by this server, so that what the test does
  // to the server next takes a real sound server away.
  void FirstBangHeard() {
    ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
    ASSERT_TRUE(desktop.Shoot(300, 300));
    EXPECT_TRUE(test::WaitUntil([&] { return pulse.StreamCount() == 1; }))
        << "riddled's sound never reached the PulseAudio server";
  }
};

// A sound server that mixes for its own speakers gets a 5.1 sound in its six channels, as the
// sound's own; a 7.1 sound, which SDL's PulseAudio driver would lay out with front-of-centre
// channels in place of the side ones, comes mixed down to stereo.
TEST(SoundServer, GetsASurroundSoundInItsOwnChannelsWhereItLaysThemOutAlike) {
  if (!PulseAudioInstalled()) {
    GTEST_SKIP() << "pulseaudio is not installed (scripts/packages/ship.txt)";
  }
  struct Case {
    int channels;
    const char* stream;
  };
  for (const Case& c : {Case{6, " 6ch "}, Case{8, " 2ch "}}) {
    PulseServer pulse;
    test::TestDesktop desktop{test::XServerOptions{}};
    test::ProgramCopy program;
    // Two seconds, time enough to find its stream while it plays.
    test::ChildOptions sox;
    sox.argv = {"sox",
                "-V1",
                "-n",
                "-r",
                "44100",
                "-c",
                std::to_string(c.channels),
                "-b",
                "16",
                program.Wav().string(),
                "synth",
                "2",
                "sine",
                "440",
                "vol",
                "0.2"};
    sox.environment = {"PATH=/usr/bin:/bin"};
    ASSERT_EQ(test::ChildProcess(sox).WaitForExit(30s), 0);
    test::RiddledOptions options = SoundTo(desktop, pulse);
    options.binary = program.Binary();
    test::RiddledProcess riddled(options);
    ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
    // The device, opened at the start to learn the server's format, closed again.
    ASSERT_TRUE(test::WaitUntil([&] { return pulse.StreamCount() == 0; }));
    ASSERT_TRUE(desktop.Shoot(300, 300));
    std::string streams;
    EXPECT_TRUE(test::WaitUntil([&] {
      streams = pulse.Streams();
      return streams.find(c.stream) != std::string::npos;
    })) << c.channels
        << " channels: " << streams;
    EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << test::Describe(riddled);
    EXPECT_TRUE(riddled.ProgramStderrLines().empty()) << test::Describe(riddled);
  }
}

TEST(SoundServerGone, KilledPulseAudioLeavesTheShootingSilentAndQuiet) {
  if (!PulseAudioInstalled()) {
    GTEST_SKIP() << "pulseaudio is not installed (scripts/packages/ship.txt)";
  }
  ShootingIntoPulse run;
  ASSERT_NO_FATAL_FAILURE(run.FirstBangHeard());
  run.pulse.Kill();

  // The program notices on its next bangs; every shot must still land.
  for (int shot = 0; shot < 6; ++shot) {
    ASSERT_TRUE(run.desktop.Shoot(560 + 60 * shot, 600 - 40 * shot)) << test::Describe(run.riddled);
  }
  EXPECT_EQ(run.desktop.PressAndWaitForExit(run.riddled), 0) << test::Describe(run.riddled);
  // Silently: losing the sound is not worth a message once the program is running.
  EXPECT_TRUE(run.riddled.ProgramStderrLines().empty()) << test::Describe(run.riddled);
}

TEST(SoundServerGone, AFrozenServerNeitherHoldsUpTheShotsNorTheEscape) {
  if (!PulseAudioInstalled()) {
    GTEST_SKIP() << "pulseaudio is not installed (scripts/packages/ship.txt)";
  }
  ShootingIntoPulse run;
  ASSERT_NO_FATAL_FAILURE(run.FirstBangHeard());
  // The bang over, the program lets go of the server; the next one finds it frozen.
  ASSERT_TRUE(test::WaitUntil([&] { return run.pulse.StreamCount() == 0; }));
  run.pulse.Freeze();

  for (int shot = 0; shot < 3; ++shot) {
    ASSERT_TRUE(run.desktop.Shoot(560 + 60 * shot, 500)) << test::Describe(run.riddled);
  }
  const auto pressed = std::chrono::steady_clock::now();
  EXPECT_EQ(run.desktop.PressAndWaitForExit(run.riddled), 0) << test::Describe(run.riddled);
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s);
  EXPECT_TRUE(run.riddled.ProgramStderrLines().empty()) << test::Describe(run.riddled);
}

TEST(SoundServerGone, UnusableDeviceGivesOneLineAndSilentShooting) {
  // SDL's disk driver writes its samples to a file; in a directory that does not exist, the
  // device cannot open, the way a missing sound card fails.
  test::TempDir scratch("riddled-survive-sound");
  test::TestDesktop desktop({});
  test::RiddledOptions options = desktop.Riddled();
  options.environment = {{"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", (scratch / "gone" / "sound.raw").string()}};
  test::RiddledProcess riddled(options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  for (int shot = 0; shot < 3; ++shot) {
    ASSERT_TRUE(desktop.Shoot(600 + 90 * shot, 400)) << test::Describe(riddled);
  }
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << test::Describe(riddled);
  const std::vector<std::string> lines = riddled.ProgramStderrLines();
  ASSERT_EQ(lines.size(), 1u) << test::Describe(riddled);
  EXPECT_EQ(lines[0].rfind("riddled: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("carrying on without sound"), std::string::npos) << lines[0];
}

// The display going away while the sound is still being decoded: the program ends at once, as it
// does when idle; the sound's work is never in the way.
TEST(SoundServerGone, LostDisplayWhileTheSoundLoadsEndsAtOnce) {
  test::ProgramCopy program;
  // Sixteen mebibytes of 8-bit samples at 1000 Hz: hours of sound, of which a minute is decoded.
  std::vector<std::uint8_t> data(16 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = (i / 4) % 2 ? 0x50 : 0xB0;
  }
  test::WriteBytes(program.Wav(), test::WaveBytes({.sampleRate = 1000, .bitsPerSample = 8}, data));
  test::XServer server({.width = 800, .height = 600});
  test::RiddledOptions options;
  options.binary = program.Binary();
  options.display = server.DisplayName();
  test::RiddledProcess riddled(options);
  {
    test::ScreenProbe probe(server.DisplayName());
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !riddled.Running() || probe.ViewableWindowOf(riddled.Pid()).has_value(); }));
    ASSERT_TRUE(riddled.Running()) << "riddled ended before the server died";
  }
  server.Kill();
  const std::optional<int> status = riddled.WaitForExit(2s);
  ASSERT_TRUE(status) << "riddled was still running 2 s after the X server died";
  EXPECT_EQ(*status, 1);
  const std::vector<std::string> lines = riddled.ProgramStderrLines();
  ASSERT_EQ(lines.size(), 1u) << test::Describe(riddled);
  EXPECT_EQ(lines[0].rfind("riddled: lost the display: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace riddled::test
