// riddled.exe under Wine on a private Xvfb screen: the frozen desktop, the gun sight, the holes,
// the bang of every shot, every kind of wave file a user may drop in, the messages about a missing
// or unplayable sound, Escape; the layout at every DPI,
// two monitors, a window that pops up over it, and a winmm.dll planted beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Audio.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/SoxSounds.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/WaveKinds.h"

// After GoogleTest, whose names Xlib's macros (None) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace riddled::test {
namespace {

using test::PrintTo;

const std::filesystem::path kProgram = RIDDLED_EXE;
const std::filesystem::path kPlanted = RIDDLED_PLANTED;

// One test's Windows: a patterned X desktop, a fresh 32-bit Wine prefix on it, and a copy of the
// program in a directory of its own whose name is not ASCII.
class WineDesktop {
 public:
  explicit WineDesktop(const XServerOptions& screen = {}) : desktop_(screen) {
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
  const std::filesystem::path& Files() const { return files_.Path(); }

  // The dots per inch Windows is set to, 96 for 100 %: the Control Panel's own setting.
  void SetDpi(int dpi) {
    RunWine({"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
             "REG_DWORD", "/d", std::to_string(dpi), "/f"});
    RunWine({"wineserver", "-w"});
  }

  // Has every program of this Windows run in Wine's virtual desktop: one X window of the
  // screen's size, inside which Wine stacks and focuses the windows itself.
  void UseVirtualDesktop() {
    RunWine({"wine", "reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d",
             "Default", "/f"});
    RunWine({"wine", "reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "Default",
             "/d",
             std::to_string(desktop_.Server().Options().width) + "x" +
                 std::to_string(desktop_.Server().Options().height),
             "/f"});
    RunWine({"wineserver", "-w"});
  }

  // Which DLLs Wine takes from where: "winmm=n,b" has it take a winmm.dll the program's search
  // finds before its own.
  void OverrideDlls(std::string overrides) { dllOverrides_ = std::move(overrides); }

  // Runs a program of this Windows to its end, as riddled is run, and returns its status.
  std::optional<int> RunToTheEnd(const std::filesystem::path& program) const {
    RiddledProcess process(Riddled(program));
    return process.WaitForExit(std::chrono::seconds(60));
  }

  // Routes Wine's sound into files (capture.raw, capture.raw.0001, ...), one for each play.
  void CaptureSound() {
    const std::filesystem::path config = files_ / "asound.conf";
    WriteText(config,
              "pcm.null { type null }\n"
              "pcm.!default { type file slave.pcm \"null\" file \"" +
                  (files_ / "capture.raw").string() + "\" format \"raw\" truncate false }\n");
    alsaConfig_ = config;
  }

  // The program's own bang beside it, and its plays captured: how most tests start it.
  void CaptureTheBoom() {
    std::filesystem::copy_file(kBoomWav, BoomWav());
    CaptureSound();
  }
  std::filesystem::path BoomWav() const { return programDirectory_ / "Boom.wav"; }

  // Replaces the program's Boom.wav as an editor saves: `made`, a new file, renamed over it.
  void ReplaceBoomWav(const std::filesystem::path& made) const {
    std::filesystem::rename(made, BoomWav());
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

  // Waits until `plays` plays have been written and the last has ended: its file has stopped
  // growing. The device is not real time, but not instant either: a minute of sound takes some
  // fifteen seconds.
  bool WaitUntilPlayed(std::size_t plays) const {
    std::size_t last = 0;
    int still = 0;
    return WaitUntil(
        [&] {
          const std::vector<std::vector<std::uint8_t>> now = CapturedPlays();
          const std::size_t size = now.size() == plays ? now.back().size() : 0;
          still = size != 0 && size == last ? still + 1 : 0;
          last = size;
          return still >= 5;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
  }

  // Starts riddled.exe, or another program of this Windows.
  RiddledOptions Riddled(std::optional<std::filesystem::path> program = std::nullopt) const {
    RiddledOptions options = desktop_.Riddled();
    options.environment = WineEnvironment();
    options.environment.emplace_back("RIDDLED_WINDOWS_PROGRAM",
                                     program.value_or(programDirectory_ / "riddled.exe").string());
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
        {"WINEDLLOVERRIDES", dllOverrides_},
        // A desktop session's locale: Wine reads Unix file names in it.
        {"LANG", "C.UTF-8"},
    };
    if (alsaConfig_) {
      environment.emplace_back("ALSA_CONFIG_PATH", alsaConfig_->string());
    }
    return environment;
  }

  void RunWine(std::vector<std::string> argv) const {
    std::vector<std::string> environment;
    for (const auto& [name, value] : WineEnvironment()) {
      environment.push_back(name + "=" + value);
    }
    Run(std::move(argv), std::move(environment));
  }

  void Run(std::vector<std::string> argv, std::vector<std::string> environment = {}) const {
    ChildOptions options;
    options.argv = std::move(argv);
    options.environment = {"PATH=/usr/bin:/bin", "HOME=" + files_.Path().string(),
                           "DISPLAY=" + desktop_.Server().DisplayName()};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    ChildProcess child(options);
    if (!child.WaitForExit(std::chrono::seconds(120))) {
      child.Kill();
    }
  }

  TestDesktop desktop_;
  TempDir files_{"riddled-wine"};
  std::filesystem::path programDirectory_;
  std::optional<std::filesystem::path> alsaConfig_;
  std::string dllOverrides_ = "mscoree,mshtml=";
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
  wine.CaptureTheBoom();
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
  wine.CaptureTheBoom();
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

// The credit line's letters: the pixels of its blue that the desktop did not have, and the
// rectangle they fill.
struct Letters {
  int count = 0;
  PixelRect box;
};

Letters LettersIn(const RgbImage& shown, const RgbImage& desktop, const PixelRect& area) {
  auto blue = [](std::uint32_t pixel) {
    return Blue(pixel) >= 200 && Red(pixel) <= 60 && Green(pixel) <= 60;
  };
  Letters letters;
  int right = 0;
  int bottom = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (!shown.Has(x, y) || !blue(shown.At(x, y)) || blue(desktop.At(x, y))) {
        continue;
      }
      if (letters.count++ == 0) {
        letters.box = {x, y, 1, 1};
        right = x + 1;
        bottom = y + 1;
      }
      letters.box.x = std::min(letters.box.x, x);
      letters.box.y = std::min(letters.box.y, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  letters.box.width = right - letters.box.x;
  letters.box.height = bottom - letters.box.y;
  return letters;
}

// Whether the letters at a scale are those at 96 dots per inch enlarged: the same rectangle
// grown by the scale, give or take a few pixels of the font's own hinting, and about as many
// blue pixels as the area grew. Letters cut off by their box would lose whole lines.
::testing::AssertionResult ScaledFrom(const Letters& letters, const Letters& plain, float scale) {
  auto near = [&](int got, int plainValue) {
    const float expected = static_cast<float>(plainValue) * scale;
    return std::abs(static_cast<float>(got) - expected) <= 3.0f + 0.04f * expected;
  };
  const float area = static_cast<float>(plain.count) * scale * scale;
  if (near(letters.box.x, plain.box.x) && near(letters.box.y, plain.box.y) &&
      near(letters.box.width, plain.box.width) && near(letters.box.height, plain.box.height) &&
      std::abs(static_cast<float>(letters.count) - area) <= 0.25f * area) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << letters.count << " blue pixels in (" << letters.box.x << "," << letters.box.y << ") "
         << letters.box.width << "x" << letters.box.height << "; at 96 dots per inch "
         << plain.count << " in (" << plain.box.x << "," << plain.box.y << ") " << plain.box.width
         << "x" << plain.box.height << ", scaled by " << scale;
}

struct DpiCase {
  const char* name;
  int dpi;
  float scale;
};

class AtTheDisplaysDpi : public ::testing::TestWithParam<DpiCase> {};

TEST_P(AtTheDisplaysDpi, DrawsTheWholeCreditLineAndTheHolesUnderTheSightAndAltEscapeEnds) {
  const DpiCase& test = GetParam();
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  wine.CaptureTheBoom();
  // The credit line as it is drawn at 96 dots per inch, which the others are compared with.
  Letters plain;
  {
    RiddledProcess riddled(wine.Riddled());
    RgbImage shown;
    ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
    plain = LettersIn(shown, desktop.Before(), CreditBox(1));
    ASSERT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
    ASSERT_TRUE(desktop.WaitForScreen(desktop.Before()));
  }
  ASSERT_GT(plain.count, 300);

  wine.SetDpi(test.dpi);
  desktop.SetScale(test.scale);
  RiddledProcess riddled(wine.Riddled());
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  // The desktop one captured pixel on one screen pixel, at every scale.
  EXPECT_TRUE(SameOutside(shown, desktop.Before(), CreditBox(test.scale)));
  const Letters letters = LettersIn(shown, desktop.Before(), CreditBox(test.scale));
  EXPECT_TRUE(ScaledFrom(letters, plain, test.scale));
  ::testing::Test::RecordProperty("credit_blue_pixels", letters.count);
  ::testing::Test::RecordProperty(
      "credit_box", std::to_string(letters.box.width) + "x" + std::to_string(letters.box.height));
  ::testing::Test::RecordProperty("credit_blue_pixels_at_96", plain.count);
  ::testing::Test::RecordProperty(
      "credit_box_at_96", std::to_string(plain.box.width) + "x" + std::to_string(plain.box.height));

  desktop.Probe().MovePointer(700, 400);
  PointerImage pointer;
  WaitUntil([&] {
    pointer = desktop.Probe().Pointer();
    return static_cast<bool>(IsGunSight(pointer, test.scale));
  });
  EXPECT_TRUE(IsGunSight(pointer, test.scale));
  // Each hole enlarged as the gun sight is, its centre where the sight's centre was.
  ASSERT_TRUE(desktop.Shoot(700, 400)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(1001, 333, 3)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(2, 718)) << Describe(riddled);

  // Alt+Escape comes to a window as a system key; it ends the program like Escape. Without a
  // window manager the desktop is back at once, while Wine keeps the process 2 s longer.
  const auto since = [start = std::chrono::steady_clock::now()] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
  };
  desktop.Probe().PressKeys({"Alt_L", "Escape"});
  EXPECT_TRUE(WaitUntil([&] { return desktop.Probe().Screen() == desktop.Before(); }, 10s, 5ms));
  ::testing::Test::RecordProperty("escape_to_desktop_ms", since());
  EXPECT_EQ(riddled.WaitForExit(10s), 0) << Describe(riddled);
  ::testing::Test::RecordProperty("escape_to_exit_ms", since());
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(UnderWine, AtTheDisplaysDpi,
                         ::testing::Values(DpiCase{"dpi96", 96, 1}, DpiCase{"dpi120", 120, 1.25f},
                                           DpiCase{"dpi144", 144, 1.5f}, DpiCase{"dpi192", 192, 2}),
                         test::kCaseName);

TEST(UnderWine, CoversBothMonitorsWithTheDesktopsPictureAndShootsOnEither) {
  // Side by side, the primary one on the right, so that the desktop's coordinates start left of
  // zero; each an output of its own, as Wine reads monitors.
  WineDesktop wine({.width = 2560,
                    .height = 720,
                    .monitors = {{0, 0, 1280, 720}, {1280, 0, 1280, 720}},
                    .primaryMonitor = 1,
                    .monitorsAsOutputs = true});
  TestDesktop& desktop = wine.Desktop();
  wine.CaptureTheBoom();
  RiddledProcess riddled(wine.Riddled());
  RgbImage shown;
  // A window on each monitor, together over the whole X screen: the frozen picture all of it,
  // exactly.
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  EXPECT_TRUE(SameOutside(shown, desktop.Before()));
  // On the left monitor, the primary one on the right, and across the seam between them.
  ASSERT_TRUE(desktop.Shoot(300, 300)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(1900, 400, 3)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(1280, 600)) << Describe(riddled);
  // A press on the left monitor last: Escape ends it wherever the last press was.
  ASSERT_TRUE(desktop.Shoot(640, 100)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(desktop.WaitForScreen(desktop.Before()));
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);
}

// Under a window manager, as every Windows desktop has one, which keeps a topmost window above
// the others. Without one, Wine stacks a new X window over all others and restacks only when
// the Windows order changes, which it does not here, as riddled's window is topmost and first
// already. Taking the foreground back from a window that steals it is tested in
// tests/platform/win32/TestWin32Window.cpp.
TEST(UnderWine, AWindowThatPopsUpChangesNothingOnScreenAndEscapeStillEnds) {
  WineDesktop wine({.windowManager = WindowManager::Openbox});
  TestDesktop& desktop = wine.Desktop();
  wine.CaptureTheBoom();
  RiddledProcess riddled(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  // Another program of the same Windows opens its window and takes the foreground. Started by
  // its path, so that Wine runs it in the process started here.
  RiddledProcess other(wine.Riddled("C:\\windows\\system32\\notepad.exe"));
  ASSERT_TRUE(WaitUntil([&] { return desktop.Probe().ViewableWindowOf(other.Pid()).has_value(); }))
      << "notepad showed no window";
  EXPECT_TRUE(desktop.WaitForScreen(desktop.Expected()));
  ASSERT_TRUE(desktop.Shoot(640, 360)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);
}

// What takes the keyboard from riddled while it is up.
enum class Taker { kNothing, kAMessageBox, kNotepad, kAltTab };

struct KeyboardCase {
  const char* name;
  bool virtualDesktop;  // in Wine's virtual desktop, else under openbox
  Taker taker;
};

class WhileAnotherWindowTakesTheKeyboard : public ::testing::TestWithParam<KeyboardCase> {};

// Alt+Tab as a person presses it: Alt held while Tab goes down and up, and let go a moment
// later, once the window manager has taken the keyboard for its task switch.
void PressAltTab(const ScreenProbe& probe) {
  Display* display = probe.Native();
  const KeyCode alt = XKeysymToKeycode(display, XStringToKeysym("Alt_L"));
  const KeyCode tab = XKeysymToKeycode(display, XStringToKeysym("Tab"));
  XTestFakeKeyEvent(display, alt, True, CurrentTime);
  XTestFakeKeyEvent(display, tab, True, CurrentTime);
  XTestFakeKeyEvent(display, tab, False, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  XTestFakeKeyEvent(display, alt, False, CurrentTime);
  XSync(display, False);
}

// Whatever takes the keyboard, the picture never stays over a window that has it: either
// riddled takes it back and the first Escape (no click first, Shift held) ends it, or riddled has
// ended already. The other program is still there afterwards: the Escape was not its.
TEST_P(WhileAnotherWindowTakesTheKeyboard, EscapeEndsRiddledOrItHasEndedAlready) {
  const KeyboardCase& test = GetParam();
  WineDesktop wine(
      {.windowManager = test.virtualDesktop ? WindowManager::Bare : WindowManager::Openbox});
  TestDesktop& desktop = wine.Desktop();
  if (test.virtualDesktop) {
    wine.UseVirtualDesktop();
  }
  wine.CaptureTheBoom();
  RiddledProcess riddled(wine.Riddled());
  if (test.virtualDesktop) {
    // Wine draws its own desktop there first, so the frozen picture is not the X root's: riddled
    // is up once its credit line shows.
    ASSERT_TRUE(WaitUntil(
        [&] {
          return BluePixelsIn(desktop.Probe().Screen()) > BluePixelsIn(desktop.Before()) + 300;
        },
        std::chrono::seconds(30)))
        << Describe(riddled);
  } else {
    ASSERT_TRUE(desktop.WaitUntilFrozen(riddled)) << Describe(riddled);
  }
  std::optional<RiddledProcess> other;
  switch (test.taker) {
    case Taker::kNothing:
      break;
    case Taker::kAMessageBox:
      std::filesystem::copy_file(kPlanted / "riddled_opens_a_message_box.exe",
                                 wine.Files() / "message_box.exe");
      other.emplace(wine.Riddled(wine.Files() / "message_box.exe"));
      break;
    case Taker::kNotepad:
      // Started by its path, so that Wine runs it in the process started here.
      other.emplace(wine.Riddled("C:\\windows\\system32\\notepad.exe"));
      break;
    case Taker::kAltTab:
      PressAltTab(desktop.Probe());
      break;
  }
  // The other window has come up and taken what it takes.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (other) {
    ASSERT_TRUE(other->Running()) << "the other program ended by itself";
  }
  if (riddled.Running()) {
    desktop.Probe().PressKeys({"Shift_L", "Escape"});
    EXPECT_TRUE(riddled.WaitForExit(std::chrono::seconds(10)).has_value())
        << "riddled is still up after Escape: its picture is over a window that has the keyboard";
  }
  EXPECT_EQ(riddled.WaitForExit(std::chrono::seconds(10)), 0) << Describe(riddled);
  if (other) {
    EXPECT_TRUE(other->Running()) << "the Escape went to the other program";
  }
}

INSTANTIATE_TEST_SUITE_P(
    UnderWine, WhileAnotherWindowTakesTheKeyboard,
    ::testing::Values(KeyboardCase{"openbox_at_once", false, Taker::kNothing},
                      KeyboardCase{"openbox_a_message_box", false, Taker::kAMessageBox},
                      KeyboardCase{"openbox_notepad", false, Taker::kNotepad},
                      KeyboardCase{"openbox_alt_tab", false, Taker::kAltTab},
                      KeyboardCase{"virtual_desktop_at_once", true, Taker::kNothing},
                      KeyboardCase{"virtual_desktop_a_message_box", true, Taker::kAMessageBox},
                      KeyboardCase{"virtual_desktop_notepad", true, Taker::kNotepad},
                      KeyboardCase{"virtual_desktop_alt_tab", true, Taker::kAltTab}),
    test::kCaseName);

// A second copy in the same session says so and ends before it covers anything; the first one
// goes on, and one Escape ends it.
TEST(UnderWine, ASecondCopyIsRefusedBeforeItCoversAnything) {
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  wine.CaptureTheBoom();
  RiddledProcess first(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(first));
  desktop.Probe().WatchForMaps();
  RiddledProcess second(wine.Riddled());
  EXPECT_EQ(second.WaitForExit(std::chrono::seconds(30)), 1) << Describe(second);
  const std::vector<std::string> lines = ProgramLines(second);
  ASSERT_EQ(lines.size(), 1u) << Describe(second);
  EXPECT_EQ(lines[0].substr(0, lines[0].find_last_not_of('\r') + 1),
            "riddled: failed to cover the screen: riddled is already running in this session");
  EXPECT_FALSE(desktop.Probe().SawAMap()) << "the second copy showed a window";
  ASSERT_TRUE(desktop.Shoot(400, 300)) << Describe(first);
  EXPECT_EQ(desktop.PressAndWaitForExit(first), 0) << Describe(first);
  EXPECT_TRUE(desktop.WaitForScreen(desktop.Before()));
}

TEST(UnderWine, WithNoDisplayItSaysWhatFailedInOneLineAndEnds) {
  WineDesktop wine;
  RiddledOptions options = wine.Riddled();
  options.display.reset();
  RiddledProcess riddled(options);
  EXPECT_EQ(riddled.WaitForExit(std::chrono::seconds(60)), 1) << Describe(riddled);
  const std::vector<std::string> lines = ProgramLines(riddled);
  ASSERT_EQ(lines.size(), 1u) << Describe(riddled);
  EXPECT_EQ(lines[0].rfind("riddled: failed to create the window: ", 0), 0u) << lines[0];
  // Never the text of "no error".
  EXPECT_EQ(lines[0].find("uccess"), std::string::npos) << lines[0];
}

TEST(UnderWine, NeverLoadsAWinmmDllLyingBesideIt) {
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  const std::filesystem::path directory = wine.ProgramDirectory();
  std::filesystem::copy_file(kBoomWav, directory / "Boom.wav");
  std::filesystem::copy_file(kPlanted / "winmm.dll", directory / "winmm.dll");
  std::filesystem::copy_file(kPlanted / "riddled_loads_winmm_by_name.exe",
                             directory / "loads_winmm_by_name.exe");
  const std::filesystem::path loaded = directory / "winmm.dll.was-loaded";
  // Wine takes a native winmm.dll wherever the program's search finds one before its own.
  wine.OverrideDlls("mscoree,mshtml=;winmm=n,b");
  wine.CaptureSound();
  RiddledProcess riddled(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  ASSERT_TRUE(desktop.Shoot(400, 300)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_FALSE(std::filesystem::exists(loaded)) << "riddled loaded the planted winmm.dll";
  // The bang came from the system's own winmm.dll.
  const std::vector<std::vector<std::uint8_t>> plays = wine.CapturedPlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_TRUE(plays[0] == BoomSamples());
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);

  // The planted DLL is one that would be loaded: a program that asks for winmm.dll by its bare
  // name, as an import does, gets it.
  EXPECT_EQ(wine.RunToTheEnd(directory / "loads_winmm_by_name.exe"), 0);
  EXPECT_TRUE(std::filesystem::exists(loaded));
}

// What the system's device is handed for a kind of file: the file's own samples, or for a
// compressed encoding the 16-bit samples its codec decodes them to (Wine's MS ADPCM decoder
// rounds a step otherwise than sox's).
// kWithTheCodecsDelay: decoded by an MPEG layer 3 codec that keeps the encoder's delay before the
// sound and its padding after it, as Wine's does: some frames of 1152 samples longer.
enum class Handed { kTheSamples, kDecoded, kDecodedAsLong, kWithTheCodecsDelay };

Handed HandedFor(const test::WaveKind& kind) {
  const std::string name = kind.name;
  if (name == "Mp3InAWave") {
    return Handed::kWithTheCodecsDelay;
  }
  if (name == "MsAdpcm") {
    return Handed::kDecodedAsLong;
  }
  const bool compressed =
      name == "MuLaw" || name == "ALaw" || name == "ImaAdpcm" || name == "Gsm610";
  return compressed ? Handed::kDecoded : Handed::kTheSamples;
}

// Played for a time, not to its end: the device stops at the first of its buffers to end after
// it, some milliseconds on.
bool CutByTime(const test::WaveKind& kind) { return std::stod(kind.seconds) > 60; }

// Makes the file, and what the device should be handed for it: its samples as sox reads them
// (whole frames, cut to a minute), in their own encoding or decoded to 16 bits.
std::vector<std::uint8_t> MakeFile(const test::WaveKind& kind, const std::filesystem::path& wav,
                                   const std::filesystem::path& work) {
  const std::filesystem::path made = work / "as-sox-made.wav";
  test::MakeWave(kind, wav, made);
  const std::filesystem::path raw = work / "handed.raw";
  std::vector<std::string> read = {(kind.soxReads ? wav : made).string(), "-t", "raw"};
  if (HandedFor(kind) != Handed::kTheSamples) {
    read.insert(read.end(), {"-e", "signed-integer", "-b", "16"});
  }
  read.insert(read.end(), {raw.string(), "trim", "0", "60"});
  test::RunSox(read);
  return ReadBytes(raw);
}

// Every kind of file, each dropped in as Boom.wav while the program runs and heard at the next
// shot, as the device opens the file anew at every shot: the system's device is handed every
// sample, a long sound its first minute, and nothing is said.
TEST(UnderWine, EveryKindOfWaveFilePlaysWholeFromItsFirstSample) {
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  wine.CaptureTheBoom();
  RiddledProcess riddled(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  std::vector<std::vector<std::uint8_t>> handed;
  int x = 40;
  for (const test::WaveKind& kind : test::WaveKinds()) {
    const std::filesystem::path made = wine.Files() / "made.wav";
    handed.push_back(MakeFile(kind, made, wine.Files()));
    wine.ReplaceBoomWav(made);
    ASSERT_TRUE(desktop.Shoot(x, 300)) << kind.name << ": " << Describe(riddled);
    ASSERT_TRUE(wine.WaitUntilPlayed(handed.size())) << kind.name;
    x += 60;
  }
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);

  const std::vector<std::vector<std::uint8_t>> plays = wine.CapturedPlays();
  ASSERT_EQ(plays.size(), test::WaveKinds().size());
  for (std::size_t i = 0; i < plays.size(); ++i) {
    const test::WaveKind& kind = test::WaveKinds()[i];
    if (CutByTime(kind)) {
      // A minute, give or take 20 ms of the 8-bit 8 kHz sound, and the minute's own samples.
      const std::size_t common = std::min(plays[i].size(), handed[i].size());
      EXPECT_LE(std::max(plays[i].size(), handed[i].size()) - common, 160u)
          << kind.name << ": " << plays[i].size() << " bytes, not " << handed[i].size();
      EXPECT_TRUE(std::equal(plays[i].begin(), plays[i].begin() + common, handed[i].begin()))
          << kind.name;
    } else if (HandedFor(kind) == Handed::kDecodedAsLong) {
      EXPECT_EQ(plays[i].size(), handed[i].size()) << kind.name;
      EXPECT_GT(test::Likeness(test::Samples16(plays[i]), test::Samples16(handed[i])), 0.999)
          << kind.name;
    } else if (HandedFor(kind) == Handed::kWithTheCodecsDelay) {
      const std::size_t frameBytes = 2 * 1152;
      EXPECT_GE(plays[i].size(), handed[i].size()) << kind.name;
      EXPECT_LE(plays[i].size(), handed[i].size() + 3 * frameBytes) << kind.name;
      // The sound itself, wherever the codec's delay puts it: Wine's decoder comes within some 5 %
      // of lame's input, noise or another sound nowhere near.
      double best = -1;
      for (std::size_t delay = 0; delay + handed[i].size() <= plays[i].size(); delay += 2) {
        const std::vector<std::uint8_t> from(plays[i].begin() + static_cast<std::ptrdiff_t>(delay),
                                             plays[i].end());
        best = std::max(best, test::Likeness(test::Samples16(from), test::Samples16(handed[i])));
      }
      EXPECT_GT(best, 0.9) << kind.name;
    } else {
      EXPECT_TRUE(plays[i] == handed[i])
          << kind.name << ": the device was handed " << plays[i].size() << " bytes, not the "
          << handed[i].size() << " of the sound";
    }
  }
}

// Boom.wav replaced, or removed and put back, while the program runs: the very next shot plays
// the new sound, every time, whether it comes at once or after a pause.
TEST(UnderWine, ChangedWhileTheProgramRunsIsHeardAtTheVeryNextShot) {
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  wine.CaptureTheBoom();
  RiddledProcess riddled(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  const std::vector<std::uint8_t> boom = ReadBytes(kBoomWav);
  const std::size_t lengths[] = {5000, 9000};
  std::vector<std::vector<std::uint8_t>> handed;
  for (int round = 0; round < 6; ++round) {
    const std::size_t bytes = 44 + 2 * lengths[round % 2];
    const std::vector<std::uint8_t> cut(boom.begin(),
                                        boom.begin() + static_cast<std::ptrdiff_t>(bytes));
    const std::filesystem::path made = wine.Files() / "made.wav";
    WriteBytes(made, cut);
    if (round % 4 >= 2) {
      std::filesystem::remove(wine.BoomWav());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    wine.ReplaceBoomWav(made);
    if (round % 2 == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    handed.emplace_back(cut.begin() + 44, cut.end());
    ASSERT_TRUE(desktop.Shoot(100 + 80 * round, 300)) << round << ": " << Describe(riddled);
    ASSERT_TRUE(wine.WaitUntilPlayed(handed.size())) << "round " << round;
  }
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);
  EXPECT_EQ(wine.CapturedPlays(), handed);
}

// From mono to eight channels: every frame reaches the device, on as many channels as Wine gives
// it (it may add silent ones for a layout of its own choosing).
TEST(UnderWine, EveryChannelCountPlaysEveryFrame) {
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  wine.CaptureTheBoom();
  RiddledProcess riddled(wine.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  const std::size_t frames = 48000 * 3 / 10;
  for (int channels = 1; channels <= 8; ++channels) {
    const std::filesystem::path made = wine.Files() / "made.wav";
    test::RunSox({"-n", "-r", "48000", "-c", std::to_string(channels), "-b", "16", made.string(),
                  "synth", "0.3", "sine", "440", "vol", "0.45"});
    wine.ReplaceBoomWav(made);
    ASSERT_TRUE(desktop.Shoot(100 * channels, 300)) << channels << ": " << Describe(riddled);
    ASSERT_TRUE(wine.WaitUntilPlayed(static_cast<std::size_t>(channels))) << channels;
  }
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(ProgramLines(riddled).empty()) << Describe(riddled);
  const std::vector<std::vector<std::uint8_t>> plays = wine.CapturedPlays();
  ASSERT_EQ(plays.size(), 8u);
  for (std::size_t i = 0; i < plays.size(); ++i) {
    const std::size_t channels = i + 1;
    const std::size_t frameBytes = plays[i].size() / frames;
    EXPECT_EQ(plays[i].size() % frames, 0u) << channels << " channels";
    EXPECT_TRUE(frameBytes % 2 == 0 && frameBytes / 2 >= channels)
        << channels << " channels: " << plays[i].size() << " bytes for " << frames << " frames";
  }
}

struct SilentCase {
  const char* name;
  // What lies beside the program as Boom.wav; nullopt: no file at all.
  std::optional<std::string> boomWav;
  bool soundDevice;
  const char* said;  // part of the one line
  // When set, the file is grown to this size by a hole in it, which takes no room on the disk.
  std::uintmax_t grownTo = 0;
};

std::string BoomWavBytes() {
  const std::vector<std::uint8_t> bytes = ReadBytes(kBoomWav);
  return std::string(bytes.begin(), bytes.end());
}

// Boom.wav's samples in an RF64 file.
std::string Rf64BoomWavBytes() {
  const TempDir work("riddled-rf64");
  const std::filesystem::path wav = work / "Boom.wav";
  std::filesystem::copy_file(kBoomWav, wav);
  RewriteAsRf64(wav);
  const std::vector<std::uint8_t> bytes = ReadBytes(wav);
  return std::string(bytes.begin(), bytes.end());
}

// A canonical wave file of a second's samples with this format tag, channel count and sample
// size, and for an extensible one this GUID; its samples a steady hum.
std::string WaveWith(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                     std::string guid = "") {
  std::string bytes;
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  const std::uint16_t align = static_cast<std::uint16_t>(channels * std::max(bits / 8, 1));
  const std::uint32_t dataBytes = 88200;
  const std::uint32_t formatBytes = guid.empty() ? 16 : 40;
  bytes += "RIFF";
  put(20 + formatBytes + dataBytes, 4);
  bytes += "WAVEfmt ";
  put(formatBytes, 4);
  put(tag, 2);
  put(channels, 2);
  put(44100, 4);
  put(44100u * align, 4);
  put(align, 2);
  put(bits, 2);
  if (!guid.empty()) {
    put(22, 2);
    put(bits, 2);
    put(3, 4);
    bytes += guid;
  }
  bytes += "data";
  put(dataBytes, 4);
  for (std::uint32_t i = 0; i < dataBytes; ++i) bytes.push_back(static_cast<char>(i % 64 * 3));
  return bytes;
}

// The wave file with its header promising 4 GiB of samples: the most a RIFF size can say.
constexpr std::uint32_t kMostSampleBytes = 0xFFFFFFFFu - 36;
std::string WithFourGibibytesPromised(std::string wave) {
  for (int i = 0; i < 4; ++i) {
    wave[4 + i] = static_cast<char>(0xFF);
    wave[40 + i] = static_cast<char>(kMostSampleBytes >> (8 * i));
  }
  return wave;
}

// The wave file with a LIST chunk before its format whose size, added to where it lies, wraps
// 32-bit arithmetic back to the start of the file.
std::string WithWrappingList(std::string wave) {
  wave.insert(12, std::string("LIST\xF8\xFF\xFF\xFFINFO", 12));
  return wave;
}

class WithoutAPlayableBang : public ::testing::TestWithParam<SilentCase> {};

TEST_P(WithoutAPlayableBang, ItSaysSoOnceAndShootsInSilence) {
  const SilentCase& test = GetParam();
  WineDesktop wine;
  TestDesktop& desktop = wine.Desktop();
  if (test.boomWav) {
    WineDesktop::WriteText(wine.BoomWav(), *test.boomWav);
  }
  if (test.grownTo != 0) {
    std::filesystem::resize_file(wine.BoomWav(), test.grownTo);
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
    ::testing::Values(
        SilentCase{"missing", std::nullopt, true, "Boom.wav: "},
        // A header that promises more than the file holds.
        SilentCase{"damaged", std::string("RIFF\x10\0\0\0WAVEjunk", 16), true, "Boom.wav: "},
        SilentCase{"no_sound_device", BoomWavBytes(), false, "no sound device"},
        // Handed to the wave device as every other file; Wine's refuses it.
        SilentCase{"rf64", Rf64BoomWavBytes(), true,
                   "Boom.wav: The specified file cannot be played"},
        // A header the system's device would divide by is not handed to it.
        SilentCase{"no_channels", WaveWith(1, 0, 16), true,
                   "Boom.wav: a damaged wave file (it gives no channels)"},
        // Wine's wave device corrupts its heap with the one, and walks the other's
        // chunks for ever: neither is handed to it.
        SilentCase{"255_channels", WaveWith(1, 255, 16), true,
                   "Boom.wav: 255 channels, more than the 8 that can be played"},
        SilentCase{"a_chunk_size_that_wraps", WithWrappingList(WaveWith(1, 1, 16)), true,
                   "Boom.wav: a damaged wave file (it gives no format)"},
        // A format no codec of the system's takes: refused when the device opens
        // it, in the system's words.
        SilentCase{"a_format_nobody_knows", WaveWith(0x1234, 1, 16), true,
                   "Boom.wav: The specified file cannot be played"},
        // 4 GiB of samples, nearly all of them a hole in the file: the system's
        // device refuses to play it.
        SilentCase{"four_gibibytes_mostly_a_hole", WithFourGibibytesPromised(WaveWith(1, 2, 16)),
                   true, "Boom.wav: ", 44 + std::uintmax_t{kMostSampleBytes}}),
    test::kCaseName);

}  // namespace
}  // namespace riddled::test
