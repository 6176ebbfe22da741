// riddled on a headless GNOME Shell with GNOME's own portal, as a new user meets it: GNOME asks
// whether programs may take screenshots, and riddled waits for the answer with no window up;
// then the frozen desktop, the credit, the gun sight, a shot and Escape. And the ways it stops
// before any window: refused, denied, stopped while GNOME asks, nobody answering; each with one
// line. Run inside run-in-gnome, one session for every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "resources/Pictures.h"
#include "tests/e2e/wayland/DesktopChecks.h"
#include "tests/support/IconPicture.h"
#include "tests/support/NoTrace.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The clock in the middle of GNOME's top bar, which changes on the minute.
constexpr PixelRect kClockBox{500, 0, 280, 32};
// The Deny button of GNOME's "Allow Applications to Take Screenshots?", a dialog in the middle
// of the screen (GNOME 43's place for it, inside GNOME 48's button too).
constexpr int kDenyX = kWidth / 2 - 124;
constexpr int kButtonsY = kHeight / 2 + 97;
// Where the pointer waits while nothing aims: away from the credit and the dialog.
constexpr int kRestX = 1100;
constexpr int kRestY = 700;

const char* const kLinePrefix = "riddled: failed to read the screen: ";

fs::path Work() {
  const char* work = std::getenv("RIDDLED_GNOME_WORK");
  return work ? fs::path(work) : fs::temp_directory_path();
}

int Minute() {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

void RunTool(const std::vector<std::string>& argv) {
  Process process(argv);
  if (process.WaitFor(20s) != 0) {
    throw std::runtime_error(argv[0] + " failed: " + process.Errors());
  }
}

// The portal's permission store, through GNOME's own D-Bus tool.
void SetScreenshotPermission(const char* answer) {
  const std::vector<std::string> store{"/usr/bin/gdbus",
                                       "call",
                                       "--session",
                                       "-d",
                                       "org.freedesktop.impl.portal.PermissionStore",
                                       "-o",
                                       "/org/freedesktop/impl/portal/PermissionStore",
                                       "-m"};
  std::vector<std::string> argv = store;
  if (answer) {
    argv.insert(argv.end(),
                {"org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true",
                 "screenshot", "", std::string("['") + answer + "']"});
    RunTool(argv);
  } else {
    // Deleting a table that is not there fails, which leaves it just as wanted.
    argv.insert(argv.end(),
                {"org.freedesktop.impl.portal.PermissionStore.Delete", "screenshot", "screenshot"});
    Process(argv).WaitFor(20s);
  }
}

std::string StoredPermission() {
  Process lookup(
      {"/usr/bin/gdbus", "call", "--session", "-d", "org.freedesktop.impl.portal.PermissionStore",
       "-o", "/org/freedesktop/impl/portal/PermissionStore", "-m",
       "org.freedesktop.impl.portal.PermissionStore.Lookup", "screenshot", "screenshot"});
  lookup.WaitFor(20s);
  return lookup.Output();
}

// The pictures of the screen in the session's home, where GNOME's portal saves them.
std::vector<std::string> PicturesAtHome() {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(std::getenv("HOME"), error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".png") found.push_back(it->path().string());
  }
  return found;
}

// GNOME's hands and eyes: the remote helper's session, with GNOME's keys by X keysym.
class Gnome : public RemoteControl {
 public:
  Gnome() : RemoteControl(RIDDLED_GNOME_REMOTE, Work()) {}
  void Escape() { Command("key ff1b"); }
};

class GnomeDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("RIDDLED_GNOME_WORK")) return;
    // A wallpaper whose every pixel differs from its neighbours, so a shifted or scaled
    // picture cannot pass for the desktop.
    const fs::path wallpaper = Work() / "wallpaper.png";
    WritePng(wallpaper, PatternImage(kWidth, kHeight));
    RunTool({"/usr/bin/gsettings", "set", "org.gnome.desktop.background", "picture-options",
             "stretched"});
    RunTool({"/usr/bin/gsettings", "set", "org.gnome.desktop.background", "picture-uri",
             "file://" + wallpaper.string()});
  }

  void SetUp() override {
    if (!std::getenv("RIDDLED_GNOME_WORK")) {
      GTEST_SKIP() << "not inside run-in-gnome";
    }
    gnome_.emplace();
    gnome_->Move(kRestX, kRestY);
    // Settled: the wallpaper is up and nothing moves. GNOME starts in its overview, and GNOME
    // 48 takes an Escape that comes before the shell is ready for nothing: it is pressed until
    // the overview goes (on the desktop itself Escape does nothing).
    ASSERT_TRUE(WaitUntil(
        [&] {
          gnome_->Escape();
          const RgbImage first = gnome_->Screen();
          std::this_thread::sleep_for(300ms);
          const RgbImage second = gnome_->Screen();
          return first.At(640, 400) == (PatternPixel(640, 400) & 0xffffff) &&
                 FirstDifference(first, second, {kClockBox}) == "";
        },
        30s))
        << "the desktop never settled";
    before_ = gnome_->Screen();
    beforeMinute_ = Minute();
  }

  // What is on the screen now, outside the clock if the minute changed since `before_`.
  std::string ChangedFromBefore(const RgbImage& now, std::initializer_list<PixelRect> skip) {
    std::vector<PixelRect> boxes(skip);
    if (Minute() != beforeMinute_) boxes.push_back(kClockBox);
    for (int y = 0; y < now.height; ++y) {
      for (int x = 0; x < now.width; ++x) {
        const bool skipped = std::any_of(boxes.begin(), boxes.end(),
                                         [&](const PixelRect& b) { return b.Contains(x, y); });
        if (!skipped && now.At(x, y) != before_.At(x, y)) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    return "";
  }

  bool DialogShown() { return gnome_->Screen().At(640, 400) != before_.At(640, 400); }

  // By the keyboard: the dialog opens with Deny focused, and Tab moves to Allow. A click where
  // GNOME 43 draws Allow misses it on GNOME 48.
  void AnswerAllow() {
    gnome_->Command("key ff09");
    gnome_->Command("key ff0d");
  }

  void AnswerDeny() {
    gnome_->Move(kDenyX, kButtonsY);
    gnome_->Click();
    gnome_->Move(kRestX, kRestY);
  }

  // Waits for riddled's window: the credit drawn over the desktop, which is otherwise as it
  // was: the credit's solid blue, not the blend GNOME shows while it fades the new window in.
  bool WaitUntilFrozen(Process& riddled) {
    return WaitUntil(
        [&] {
          const RgbImage now = gnome_->Screen();
          return !riddled.WaitFor(0ms) && CreditDrawn(now) &&
                 ChangedFromBefore(now, {kCreditBox}) == "";
        },
        30s);
  }

  std::optional<Gnome> gnome_;
  RgbImage before_;
  int beforeMinute_ = 0;
};

TEST_F(GnomeDesktopTest, AsksOnceThenFreezesShootsAndGivesTheDesktopBackOnEscape) {
  SetScreenshotPermission(nullptr);
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  // GNOME asks, and riddled waits for the answer with no window of its own up.
  ASSERT_TRUE(WaitUntil([&] { return DialogShown(); }, 20s)) << riddled.Errors();
  std::this_thread::sleep_for(2s);
  ASSERT_FALSE(riddled.WaitFor(0ms).has_value()) << riddled.Errors();
  AnswerAllow();
  ASSERT_TRUE(WaitUntilFrozen(riddled)) << riddled.Errors();
  EXPECT_NE(StoredPermission().find("'': ['yes']"), std::string::npos) << StoredPermission();

  gnome_->Move(640, 400);
  const RgbImage frozen = gnome_->Screen();
  // The desktop, exactly, outside the credit and the pointer; and the picture GNOME's portal
  // saved of it is gone.
  EXPECT_EQ(ChangedFromBefore(frozen, {kCreditBox, Around(640, 400)}), "");
  ExpectCredit(before_, frozen);
  ExpectGunSight(gnome_->Screen(true), 640, 400);
  EXPECT_EQ(PicturesAtHome(), std::vector<std::string>{});

  // A shot leaves a hole where the pointer aims, and nothing else changes.
  gnome_->Click();
  RgbImage shot;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = gnome_->Screen();
        return FirstDifference(shot, frozen, {kCreditBox, kClockBox}) != "";
      },
      10s));
  EXPECT_EQ(FirstDifference(shot, frozen, {kCreditBox, kClockBox, Around(640, 400)}), "");

  gnome_->Escape();
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
  EXPECT_EQ(riddled.Errors(), "");
  gnome_->Move(kRestX, kRestY);
  EXPECT_TRUE(WaitUntil([&] { return ChangedFromBefore(gnome_->Screen(), {}) == ""; }, 10s));
  EXPECT_EQ(PicturesAtHome(), std::vector<std::string>{});
}

struct Refusal {
  const char* name;
  const char* stored;  // the permission store's answer before the run; null for none
  bool deny;           // whether the test answers GNOME's dialog with Deny
};

TEST_F(GnomeDesktopTest, StopsWithOneLineAndNoDialogWhenScreenshotsAreRefused) {
  const Refusal cases[] = {
      {"refused before", "no", false},
      {"denied when asked", nullptr, true},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    SetScreenshotPermission(c.stored);
    Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
    if (c.deny) {
      ASSERT_TRUE(WaitUntil([&] { return DialogShown(); }, 20s)) << riddled.Errors();
      AnswerDeny();
    }
    EXPECT_EQ(riddled.WaitFor(20s), 1);
    const std::string errors = riddled.Errors();
    EXPECT_EQ(errors.rfind(std::string(kLinePrefix) +
                               "the desktop refused: programs may not take screenshots, as its "
                               "portal's permission store says; to allow them, run: busctl",
                           0),
              0u)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // No dialog and no window: the desktop as it was.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ChangedFromBefore(gnome_->Screen(), {}), "");
  }
}

TEST_F(GnomeDesktopTest, TheAdvisedCommandLetsItTakeTheScreenAndItLeavesNoTrace) {
  SetScreenshotPermission("no");
  Process refused({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_EQ(refused.WaitFor(20s), 1);
  const std::string errors = refused.Errors();
  const std::size_t run = errors.find("run: ");
  ASSERT_NE(run, std::string::npos) << errors;
  // The command as the user would paste it into a shell.
  RunTool({"/bin/sh", "-c", errors.substr(run + 5, errors.size() - run - 6)});

  // Allowed now, riddled runs; and leaves nothing in the session's folders, nor a process.
  const std::vector<fs::path> places{std::getenv("HOME"), std::getenv("XDG_RUNTIME_DIR")};
  const std::string mark = test::NewRunMark();
  const test::TraceSnapshot before = test::TraceSnapshot::Take(places, mark);
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy", mark});
  ASSERT_TRUE(WaitUntilFrozen(riddled)) << riddled.Errors();
  gnome_->Escape();
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
  std::this_thread::sleep_for(500ms);
  for (const std::string& left : before.NewIn(test::TraceSnapshot::Take(places, mark))) {
    // The session's own sound cache (libcanberra's), which GNOME 48 writes when it first plays
    // a sound: its screenshot's, whoever asked for the picture.
    if (left.find("/.cache/event-sound-cache.tdb.") != std::string::npos) continue;
    ADD_FAILURE() << "the run left " << left;
  }
}

TEST_F(GnomeDesktopTest, EndsAtOnceWhenStoppedWhileGnomeAsks) {
  const struct {
    const char* name;
    int signal;
  } stops[] = {{"Ctrl-C", SIGINT}, {"SIGTERM", SIGTERM}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.name);
    SetScreenshotPermission(nullptr);
    Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(WaitUntil([&] { return DialogShown(); }, 20s)) << riddled.Errors();
    const auto stopped = std::chrono::steady_clock::now();
    riddled.Signal(stop.signal);
    EXPECT_EQ(riddled.WaitFor(5s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    EXPECT_EQ(riddled.Errors(),
              std::string(kLinePrefix) + "stopped while waiting for the desktop's answer\n");
    // The portal does not pass the withdrawal on to GNOME's dialog, which only the portal may
    // close: it stays until answered. Denied, it leaves the desktop as it was.
    ASSERT_TRUE(DialogShown());
    AnswerDeny();
    EXPECT_TRUE(WaitUntil([&] { return ChangedFromBefore(gnome_->Screen(), {}) == ""; }, 10s));
    EXPECT_EQ(PicturesAtHome(), std::vector<std::string>{});
  }
}

// Nobody answers: GNOME 43's portal then never answers, and riddled, having waited longer than
// the portal waits for its dialog, says the desktop may be asking; GNOME 48's answers "failed"
// once its wait runs out, which riddled reports as the refusal it is. Either way one line, with
// what helps on GNOME.
TEST_F(GnomeDesktopTest, GivesUpWithOneLineWhenNobodyAnswersGnome) {
  SetScreenshotPermission(nullptr);
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(WaitUntil([&] { return DialogShown(); }, 20s)) << riddled.Errors();
  EXPECT_EQ(riddled.WaitFor(60s), 1);
  const std::string errors = riddled.Errors();
  const std::string unanswered = std::string(kLinePrefix) +
                                 "the screenshot portal did not answer within 30 s; the desktop "
                                 "may be asking for permission to take screenshots (GNOME";
  const std::string refused = std::string(kLinePrefix) +
                              "the desktop refused: nobody answered its question whether "
                              "programs may take screenshots (GNOME's portal asks for 25 s); "
                              "start riddled again and choose Allow";
  EXPECT_TRUE(errors.starts_with(unanswered) || errors.starts_with(refused)) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  // The portal stopped listening to its dialog after 25 s, and GNOME (43 and 48) lets only the
  // portal close it: it is still up, and an answer now is kept by nobody.
  ASSERT_TRUE(DialogShown());
  AnswerDeny();
  EXPECT_TRUE(WaitUntil([&] { return ChangedFromBefore(gnome_->Screen(), {}) == ""; }, 10s));
  EXPECT_EQ(StoredPermission().find("'': ["), std::string::npos) << StoredPermission();
  EXPECT_EQ(PicturesAtHome(), std::vector<std::string>{});
}

// Two virtual monitors side by side (run-in-gnome with RIDDLED_GNOME_MONITORS set to
// kMixedMonitors), the second set here to scale 2 in GNOME's physical layout, where the desktop's
// coordinates are the monitors' own pixels and GNOME Shell's picture of the stage has each in
// its own pixels. Each monitor must show the desktop exactly, and a shot on each must leave a
// hole of that monitor's scale right where it was pressed.
constexpr const char* kMixedMonitors = "1280x720 2560x1440";
constexpr int kLeftWidth = 1280;

void SetMonitorsAtScales1And2() {
  Process state({"/usr/bin/gdbus", "call", "--session", "-d", "org.gnome.Mutter.DisplayConfig",
                 "-o", "/org/gnome/Mutter/DisplayConfig", "-m",
                 "org.gnome.Mutter.DisplayConfig.GetCurrentState"});
  ASSERT_EQ(state.WaitFor(20s), 0) << state.Errors();
  const std::string answer = state.Output();
  const std::string serial = answer.substr(8, answer.find(',') - 8);  // "(uint32 N, ..."
  // Temporarily (method 1): the left monitor primary at scale 1, the right one at scale 2,
  // placed in the monitors' own pixels.
  const std::string logicalMonitors =
      std::string("[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1280x720@60.000', @a{sv} {})]), ") +
      "(1280, 0, 2.0, uint32 0, false, [('Meta-1', '2560x1440@60.000', @a{sv} {})])]";
  // The physical layout (2) is mutter's own default; Debian 13 turns on fractional scaling for
  // GNOME (mutter-common's "scale-monitor-framebuffer"), whose default is the logical layout
  // (1), and then lets the layout be chosen. Mutter 43 without that feature offers no choice
  // and refuses a layout asked for.
  const bool chosen = answer.find("'supports-changing-layout-mode': <true>") != std::string::npos;
  RunTool({"/usr/bin/gdbus", "call", "--session", "-d", "org.gnome.Mutter.DisplayConfig", "-o",
           "/org/gnome/Mutter/DisplayConfig", "-m",
           "org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", serial, "1", logicalMonitors,
           chosen ? "{'layout-mode': <uint32 2>}" : "@a{sv} {}"});
}

TEST(GnomeMixedScales, EveryMonitorIsExactAndAShotLandsWherePressed) {
  const char* monitors = std::getenv("RIDDLED_GNOME_MONITORS");
  if (!std::getenv("RIDDLED_GNOME_WORK") || !monitors || std::string(monitors) != kMixedMonitors) {
    GTEST_SKIP() << "run inside run-in-gnome with RIDDLED_GNOME_MONITORS=\"" << kMixedMonitors
                 << "\"";
  }
  ASSERT_NO_FATAL_FAILURE(SetMonitorsAtScales1And2());
  SetScreenshotPermission("yes");
  const fs::path wallpaper = Work() / "wallpaper.png";
  WritePng(wallpaper, PatternImage(kLeftWidth, 720));
  RunTool({"/usr/bin/gsettings", "set", "org.gnome.desktop.background", "picture-options",
           "stretched"});
  RunTool({"/usr/bin/gsettings", "set", "org.gnome.desktop.background", "picture-uri",
           "file://" + wallpaper.string()});
  Gnome gnome;
  // The pointer parks on the left monitor, away from everything the test looks at.
  const int parkX = 1100;
  const int parkY = 650;
  const PixelRect parked = Around(parkX, parkY);
  gnome.Move(parkX, parkY);
  RgbImage before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        gnome.Escape();
        const RgbImage first = gnome.Screen();
        std::this_thread::sleep_for(300ms);
        before = gnome.Screen();
        return before.width == kLeftWidth + 2560 && before.height == 1440 &&
               first.At(640, 400) == (PatternPixel(640, 400) & 0xffffff) &&
               FirstDifference(first, before, {kClockBox}) == "";
      },
      30s))
      << "the monitors never settled at scales 1 and 2";

  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  RgbImage frozen;
  ASSERT_TRUE(WaitUntil(
      [&] {
        frozen = gnome.Screen();
        return !riddled.WaitFor(0ms) && CreditDrawn(frozen) &&
               FirstDifference(frozen, before, {kCreditBox, kClockBox, parked}) == "";
      },
      30s))
      << FirstDifference(frozen, before, {kCreditBox, kClockBox, parked}) << "; "
      << riddled.Errors();
  ExpectCredit(before, frozen);

  // Mutter moves the pointer by whole units of the monitor it is on: from the top-left corner
  // by (1600, 500) it crosses into the scale-2 monitor at (1280, 400), and goes on there by
  // (320, 100) of its units, to (1920, 600).
  struct Aim {
    const char* monitor;
    int x, y;          // in the stage's pixels
    int moveX, moveY;  // the move from the top-left corner that gets there
    int left;          // the monitor's left edge
    int scale;
  };
  const Aim aims[] = {{"at scale 1", 600, 400, 600, 400, 0, 1},
                      {"at scale 2", 1920, 600, 1600, 500, kLeftWidth, 2}};
  for (const Aim& aim : aims) {
    SCOPED_TRACE(aim.monitor);
    // The hole's picture is 480 twips square, its centre 240 twips right of and 250 below its
    // top-left corner, placed in the monitor's own pixels at its scale.
    const auto pixels = [&](int twips) {
      return static_cast<int>(std::floor(static_cast<float>(twips * aim.scale) / 15.0f + 0.5f));
    };
    const int side = 32 * aim.scale;
    const PixelRect hole{aim.left + pixels(15 * (aim.x - aim.left) / aim.scale - 240),
                         pixels(15 * aim.y / aim.scale - 250), side, side};
    gnome.Move(aim.moveX, aim.moveY);
    gnome.Click();
    RgbImage shot;
    ASSERT_TRUE(WaitUntil(
        [&] {
          shot = gnome.Screen();
          return FirstDifference(shot, frozen, {kCreditBox, kClockBox}) != "";
        },
        10s));
    std::this_thread::sleep_for(200ms);
    shot = gnome.Screen();
    EXPECT_EQ(
        PictureDifferences(shot, ReadShownPixels(resources::HolePicture()), hole.x, hole.y, side),
        0);
    EXPECT_EQ(FirstDifference(shot, frozen, {hole, kCreditBox, kClockBox}), "");
    frozen = shot;
  }
  gnome.Escape();
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
}

}  // namespace
}  // namespace riddled::test
