// riddled.exe under Wine on a private Xvfb screen: the frozen desktop, the gun sight, the holes,
// the bang of every shot, the messages about a missing sound, and Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Audio.h"
#include "ChildProcess.h"
#include "Polling.h"
#include "ScreenExpectations.h"
#include "TempDir.h"
#include "TestDesktop.h"

namespace riddled::e2e {
namespace {

const std::filesystem::path kProgram = RIDDLED_EXE;

// One test's Windows: a patterned X desktop, a fresh 32-bit Wine prefix on it, and a copy of the
// program in a directory of its own whose name is not ASCII.
class WineDesktop {
 public:
  WineDesktop() : desktop_(XServerOptions{}) {
    programDirectory_ =
        files_ / "\xD0\xA1\xD1\x82\xD1\x80\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xB1\xD0\xB0 riddled";
    std::filesystem::create_directories(programDirectory_);
    std::filesystem::copy_file(kProgram, programDirectory_ / "riddled.exe");
    RunWine({"wineboot", "--init"});
  }
  ~WineDesktop() {
    // Ends every Wine process of this prefix, so nothing outlives the test's X server.
    RunWine({"wineserver", "-k"});
  }
  WineDesktop(const WineDesktop&) = delete;
  WineDesktop& operator=(const WineDesktop&) = delete;

  TestDesktop& Desktop() { return desktop_; }
  const std::filesystem::path& ProgramDirectory() const { return programDirectory_; }

  // Routes Wine's sound into files (capture.raw, capture.raw.0001, ...), one for each play.
  void CaptureSound() {
    const std::filesystem::path config = files_ / "asound.conf";
    WriteText(config,
              "pcm.null { type null }\n"
              "pcm.!default { type file slave.pcm \"null\" file \"" +
                  (files_ / "capture.raw").string() + "\" format \"raw\" truncate false }\n");
    alsaConfig_ = config;
  }

  // What each play wrote, in order.
  std::vector<std::vector<std::uint8_t>> CapturedPlays() const {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(files_.Path())) {
      if (entry.path().filename().string().rfind("capture.raw", 0) == 0) {
        names.push_back(entry.path());
      }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::uint8_t>> plays;
    for (const auto& name : names) {
      plays.push_back(ReadBytes(name));
    }
    return plays;
  }

  RiddledOptions Riddled() const {
    RiddledOptions options = desktop_.Riddled();
    options.environment = WineEnvironment();
    options.environment.emplace_back("RIDDLED_WINDOWS_PROGRAM",
                                     (programDirectory_ / "riddled.exe").string());
    // Started from elsewhere: the program must find its sound beside itself.
    options.workingDirectory = files_.Path();
    return options;
  }

  static void WriteText(const std::filesystem::path& file, const std::string& text) {
    WriteBytes(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

 private:
  std::vector<std::pair<std::string, std::string>> WineEnvironment() const {
    std::vector<std::pair<std::string, std::string>> environment = {
        {"WINEPREFIX", (files_ / "prefix").string()},
        {"WINEARCH", "win32"},
        {"WINEDEBUG", "-all"},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        // A desktop session's locale: Wine reads Unix file names in it.
        {"LANG", "C.UTF-8"},
    };
    if (alsaConfig_) {
      environment.emplace_back("ALSA_CONFIG_PATH", alsaConfig_->string());
    }
    return environment;
  }

  void RunWine(std::vector<std::string> argv) const {
    ChildOptions options;
    options.argv = std::move(argv);
    options.environment = {"PATH=/usr/bin:/bin", "HOME=" + files_.Path().string(),
                           "DISPLAY=" + desktop_.Server().DisplayName()};
    for (const auto& [name, value] : WineEnvironment()) {
      options.environment.push_back(name + "=" + value);
    }
    ChildProcess child(options);
    if (!child.WaitForExit(std::chrono::seconds(120))) {
      child.Kill();
    }
  }

  TestDesktop desktop_;
  TempDir files_{"riddled-wine"};
  std::filesystem::path programDirectory_;
  std::optional<std::filesystem::path> alsaConfig_;
};

// The lines the program itself wrote, without Wine's and ALSA's own.
std::vector<std::string> ProgramLines(const RiddledProcess& riddled) {
  std::vector<std::string> lines;
  for (const std::string& line : riddled.StderrLines()) {
    if (line.rfind("riddled: ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The bytes of the samples in Boom.wav: what the sound device must be given, from the first.
std::vector<std::uint8_t> BoomSamples() {
  const std::vector<std::int16_t> samples = ReadMonoWave(kBoomWav);
  std::vector<std::uint8_t> bytes;
  for (std::int16_t sample : samples) {
    bytes.push_back(static_cast<std::uint8_t>(sample & 0xff));
    bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xff));
  }
  return bytes;
}

TEST(UnderWine, FreezesTheDesktopExactlyWithTheGunSightAndEscapeGivesItBack) {
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  std::filesystem::copy_file(kBoomWav, wine.ProgramDirectory() / "Boom.wav");
  wine.CaptureSound();
  const auto started = std::chrono::steady_clock::now();
  RiddledProcess riddled(wine.Riddled());
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  const auto frozen = std::chrono::steady_clock::now();
  ::testing::Test::RecordProperty(
      "launch_to_frozen_ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(frozen - started).count()));
  EXPECT_TRUE(SameOutside(shown, desktop.Before()));

  desktop.Probe().MovePointer(700, 400);
  PointerImage pointer;
  WaitUntil([&] {
    pointer = desktop.Probe().Pointer();
    return static_cast<bool>(IsGunSight(pointer));
  });
  EXPECT_TRUE(IsGunSight(pointer));

  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  // The window is gone, the desktop as it was, credit line and all.
  EXPECT_TRUE(desktop.WaitForScreen(desktop.Before()));
  EXPECT_EQ(BluePixelsIn(desktop.Probe().Screen()), BluePixelsIn(desktop.Before()));
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);
}

TEST(UnderWine, EveryButtonLeavesAHoleThatStaysAndEveryShotPlaysTheBangFromItsStart) {
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  std::filesystem::copy_file(kBoomWav, wine.ProgramDirectory() / "Boom.wav");
  wine.CaptureSound();
  RiddledProcess riddled(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));

  struct Press {
    int x;
    int y;
    unsigned button;
  };
  const Press presses[] = {
      {300, 300, 1},  // left
      {640, 400, 3},  // right
      {655, 410, 2},  // middle, overlapping the last hole
      {300, 300, 1},  // the same place again
      {2, 718, 1},    // at the corner, the hole cut off by the screen's edge
      {900, 200, 8},  // an extra button
  };
  for (const Press& press : presses) {
    ASSERT_TRUE(desktop.Shoot(press.x, press.y, press.button)) << Describe(riddled);
  }
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);

  const std::vector<std::uint8_t> boom = BoomSamples();
  const std::vector<std::vector<std::uint8_t>> plays = wine.CapturedPlays();
  EXPECT_EQ(plays.size(), std::size(presses));
  for (std::size_t i = 0; i < plays.size(); ++i) {
    // The device is not real time, so every play runs to its end before the next shot.
    EXPECT_TRUE(plays[i] == boom) << "play " << i << " wrote " << plays[i].size()
                                  << " bytes, not the " << boom.size() << " of Boom.wav";
  }
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);
}

struct SilentCase {
  const char* name;
  // What lies beside the program as Boom.wav; nullopt: no file at all.
  std::optional<std::string> boomWav;
  bool soundDevice;
  const char* said;  // part of the one line
};

// Cases are named by their name alone in failure messages.
void PrintTo(const SilentCase& test, std::ostream* out) { *out << test.name; }

std::string BoomWavBytes() {
  const std::vector<std::uint8_t> bytes = ReadBytes(kBoomWav);
  return std::string(bytes.begin(), bytes.end());
}

class WithoutAPlayableBang : public ::testing::TestWithParam<SilentCase> {};

TEST_P(WithoutAPlayableBang, ItSaysSoOnceAndShootsInSilence) {
  const SilentCase& test = GetParam();
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  if (test.boomWav) {
    WineDesktop::WriteText(wine.ProgramDirectory() / "Boom.wav", *test.boomWav);
  }
  if (test.soundDevice) {
    wine.CaptureSound();
  }
  RiddledProcess riddled(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  ASSERT_TRUE(desktop.Shoot(400, 300));
  ASSERT_TRUE(desktop.Shoot(500, 350, 3));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  const std::vector<std::string> lines = ProgramLines(riddled);
  ASSERT_EQ(lines.size(), 1u) << Describe(riddled);
  EXPECT_NE(lines[0].find(test.said), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("carrying on without sound"), std::string::npos) << lines[0];
  EXPECT_TRUE(wine.CapturedPlays().empty());
}

INSTANTIATE_TEST_SUITE_P(
    UnderWine, WithoutAPlayableBang,
    ::testing::Values(SilentCase{"missing", std::nullopt, true, "Boom.wav: "},
                      // A header that promises more than the file holds.
                      SilentCase{"damaged", std::string("RIFF\x10\0\0\0WAVEjunk", 16), true,
                                 "Boom.wav: "},
                      SilentCase{"no_sound_device", BoomWavBytes(), false, "no sound device"}),
    [](const ::testing::TestParamInfo<SilentCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace riddled::e2e
