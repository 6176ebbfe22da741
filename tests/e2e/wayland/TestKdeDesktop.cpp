// riddled on a headless KWin with KDE's portal. Installed with its desktop entry, it takes the
// screen through KWin itself, without the pointer: the frozen desktop has no stale arrow where
// the pointer was at launch. Without the entry it falls back to the portal. And the one line KDE
// users meet when the portal cannot save its picture. Run inside run-in-kwin, one session for
// every case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/wayland/DesktopChecks.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Where the pointer is when riddled starts, and where it aims afterwards.
constexpr int kLaunchX = 900;
constexpr int kLaunchY = 600;
constexpr int kAimX = 400;
constexpr int kAimY = 300;
constexpr unsigned kEscapeCode = 1;

fs::path Work() {
  const char* work = std::getenv("RIDDLED_KWIN_WORK");
  return work ? fs::path(work) : fs::temp_directory_path();
}

fs::path Applications() { return fs::path(std::getenv("HOME")) / ".local/share/applications"; }

// A desktop entry in the session's home that asks KWin for its screenshot interface, as the
// installed one does; KWin finds it through KDE's service cache, which it reads once, so every
// entry is written before the session's first screenshot.
void WriteEntry(const std::string& name, const std::string& binary) {
  fs::create_directories(Applications());
  std::ofstream(Applications() / (name + ".desktop"))
      << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << binary
      << "\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n";
}

// run-in-kwin names Plasma's own kbuildsycoca: 6 on Plasma 6, 5 on Plasma 5.
void BuildServiceCache() {
  const char* named = std::getenv("RIDDLED_KBUILDSYCOCA");
  if (!named) throw std::runtime_error("run-in-kwin named no kbuildsycoca");
  const std::string tool = named;
  Process build({tool});
  if (build.WaitFor(60s) != 0) throw std::runtime_error(tool + ": " + build.Errors());
}

// Whether the session's output is scaled (RIDDLED_KWIN_SCALE), or has more than one
// (RIDDLED_KWIN_OUTPUTS): the cases for one output at scale 1 skip themselves there.
bool Scaled() {
  const char* scale = std::getenv("RIDDLED_KWIN_SCALE");
  return scale && std::string(scale) != "1";
}
bool SeveralOutputs() {
  const char* outputs = std::getenv("RIDDLED_KWIN_OUTPUTS");
  return outputs && std::string(outputs) != "1";
}

// riddled and the test's helper allowed KWin's screenshots, and the folder KDE's portal saves
// into.
void PrepareSession() {
  WriteEntry("riddled-kwin-remote", RIDDLED_KWIN_REMOTE);
  WriteEntry("riddled", RIDDLED_BINARY);
  BuildServiceCache();
  fs::create_directories(fs::path(std::getenv("HOME")) / "Pictures");
}

// A copy of the program that no desktop entry names.
fs::path Unlisted() { return Work() / "unlisted" / "riddled"; }

class Kde : public RemoteControl {
 public:
  Kde() : RemoteControl(RIDDLED_KWIN_REMOTE, Work()) {}
  void Escape() { Command("key " + std::to_string(kEscapeCode)); }
};

class KdeDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("RIDDLED_KWIN_WORK") || Scaled() || SeveralOutputs()) return;
    // The test's own helper may always look at the screen, and so may riddled where it is
    // installed; a copy elsewhere has no entry.
    PrepareSession();
    fs::create_directories(Unlisted().parent_path());
    fs::copy_file(RIDDLED_BINARY, Unlisted(), fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(RIDDLED_BINARY).parent_path() / "Boom.wav",
                  Unlisted().parent_path() / "Boom.wav", fs::copy_options::overwrite_existing);
    const fs::path wallpaper = Work() / "wallpaper.png";
    WritePng(wallpaper, PatternImage(kWidth, kHeight));
    background_ = new Process({"/usr/bin/swaybg", "-i", wallpaper.string(), "-m", "stretch"});
  }
  static void TearDownTestSuite() {
    delete background_;
    background_ = nullptr;
  }

  void SetUp() override {
    if (!std::getenv("RIDDLED_KWIN_WORK")) {
      GTEST_SKIP() << "not inside run-in-kwin";
    }
    if (Scaled() || SeveralOutputs()) {
      GTEST_SKIP() << "run in a session of one output at scale 1";
    }
    fs::create_directories(fs::path(std::getenv("HOME")) / "Pictures");
    kde_.emplace();
    kde_->Move(kLaunchX, kLaunchY);
    ASSERT_TRUE(WaitUntil(
        [&] { return kde_->Screen().At(640, 400) == (PatternPixel(640, 400) & 0xffffff); }, 30s))
        << "the background never showed";
    before_ = kde_->Screen();
  }

  // Waits for riddled's window: the credit drawn over the desktop, which is otherwise as it
  // was outside `skip`.
  bool WaitUntilFrozen(Process& riddled, PixelRect skip = {0, 0, 0, 0}) {
    return WaitUntil(
        [&] {
          const RgbImage now = kde_->Screen();
          return !riddled.WaitFor(0ms) && CreditDrawn(now) &&
                 FirstDifference(now, before_, {kCreditBox, skip}) == "";
        },
        30s);
  }

  static Process* background_;
  std::optional<Kde> kde_;
  RgbImage before_;
};

Process* KdeDesktopTest::background_ = nullptr;

TEST_F(KdeDesktopTest, FreezesWithoutThePointerShootsAndEndsOnEscape) {
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(WaitUntilFrozen(riddled)) << riddled.Errors();

  kde_->Move(kAimX, kAimY);
  const RgbImage frozen = kde_->Screen();
  // The desktop exactly, and no arrow left where the pointer was at launch.
  EXPECT_EQ(FirstDifference(frozen, before_, {kCreditBox}), "");
  ExpectCredit(before_, frozen);
  ExpectGunSight(kde_->Screen(true), kAimX, kAimY);

  kde_->Click();
  RgbImage shot;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = kde_->Screen();
        return FirstDifference(shot, frozen, {kCreditBox}) != "";
      },
      10s));
  EXPECT_EQ(FirstDifference(shot, frozen, {kCreditBox, Around(kAimX, kAimY)}), "");

  kde_->Escape();
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
  EXPECT_EQ(riddled.Errors(), "");
  EXPECT_TRUE(WaitUntil([&] { return FirstDifference(kde_->Screen(), before_, {}) == ""; }, 10s));
}

TEST_F(KdeDesktopTest, WithoutItsEntryFreezesThroughThePortal) {
  Process riddled({Unlisted().string()}, {"SDL_AUDIODRIVER=dummy"});
  // KDE's portal draws the pointer into its picture, so the launch arrow stays in the frozen
  // desktop: the one thing the entry is for.
  const PixelRect arrow{kLaunchX - 16, kLaunchY - 16, 48, 48};
  ASSERT_TRUE(WaitUntilFrozen(riddled, arrow)) << riddled.Errors();
  kde_->Move(kAimX, kAimY);
  EXPECT_EQ(FirstDifference(kde_->Screen(), before_, {kCreditBox, arrow}), "");
  kde_->Escape();
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
}

TEST_F(KdeDesktopTest, SaysWhatHelpsWhenThePortalCannotSaveItsPicture) {
  const fs::path pictures = fs::path(std::getenv("HOME")) / "Pictures";
  fs::remove_all(pictures);
  Process riddled({Unlisted().string()}, {"SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(riddled.WaitFor(20s), 1);
  EXPECT_EQ(riddled.Errors(),
            "riddled: failed to read the screen: the desktop answered that the screenshot was "
            "cancelled; KDE's portal answers so when it cannot save the picture, and the folder "
            "it saves into, " +
                pictures.string() + ", does not exist: create it\n");
  EXPECT_EQ(FirstDifference(kde_->Screen(), before_, {}), "");
}

// At a fractional scale (run-in-kwin with RIDDLED_KWIN_SCALE=1.5 on 1920x1200 pixels, 1280x800
// logical ones), KWin offers wp_fractional_scale_v1 with wp_viewporter: the window's buffers are
// the output's own pixels and the frozen desktop is the live one pixel for pixel.
TEST(KdeScaledDesktop, FreezesExactlyAtAFractionalScale) {
  if (!std::getenv("RIDDLED_KWIN_WORK") || !Scaled()) {
    GTEST_SKIP() << "run inside run-in-kwin at a fractional scale";
  }
  PrepareSession();
  const fs::path wallpaper = Work() / "wallpaper.png";
  WritePng(wallpaper, PatternImage(kWidth, kHeight));
  Process background({"/usr/bin/swaybg", "-i", wallpaper.string(), "-m", "stretch"});
  Kde kde;
  kde.Move(kLaunchX, kLaunchY);
  RgbImage before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        RgbImage now = kde.Screen();
        const bool settled = now.width > 0 && now == before && now.At(960, 600) != 0;
        before = std::move(now);
        return settled;
      },
      30s))
      << "the background never settled";
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  // The credit line at 1.5 lies inside this box of the output's pixels.
  const PixelRect credit{0, 0, 720, 170};
  ASSERT_TRUE(WaitUntil(
      [&] {
        const RgbImage now = kde.Screen();
        return !riddled.WaitFor(0ms) && FirstDifference(now, before, {}) != "" &&
               FirstDifference(now, before, {credit}) == "";
      },
      30s))
      << "the frozen desktop never matched the live one outside the credit line: "
      << FirstDifference(kde.Screen(), before, {credit}) << riddled.Errors();
  kde.Escape();
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
}

// Two outputs of 1280x720 pixels side by side (run-in-kwin with RIDDLED_KWIN_OUTPUTS=2 and
// RIDDLED_KWIN_SIZE=1280x720), the second set here to the scale RIDDLED_KWIN_SECOND_SCALE names
// (2: 640x360 logical pixels; 1.25: 1024x576). KWin draws its whole workspace at the higher
// scale, so the first output's part of it is enlarged (by whole pixels at 2, resampled at
// 1.25); each output must still show its own pixels exactly, as KWin's capture of that one
// output has them.
TEST(KdeMixedScales, EveryOutputIsExactAtItsOwnScale) {
  const char* second = std::getenv("RIDDLED_KWIN_SECOND_SCALE");
  if (!std::getenv("RIDDLED_KWIN_WORK") || !SeveralOutputs() || !second) {
    GTEST_SKIP() << "run inside run-in-kwin with two outputs and RIDDLED_KWIN_SECOND_SCALE";
  }
  const double secondScale = std::stod(second);
  PrepareSession();
  Process scale({"/usr/bin/kscreen-doctor", std::string("output.Virtual-1.scale.") + second});
  ASSERT_EQ(scale.WaitFor(30s), 0) << scale.Errors();
  const fs::path wallpaper = Work() / "wallpaper.png";
  WritePng(wallpaper, PatternImage(1280, 720));
  Process background({"/usr/bin/swaybg", "-i", wallpaper.string(), "-m", "stretch"});
  Kde kde;
  const auto output = [&](const std::string& name) {
    return kde.ScreenThrough("shot-output " + name);
  };
  // Both outputs show the wallpaper, stretched over each one's own pixels; the scaled one is
  // laid out from x = 1280, and the workspace is drawn at its scale.
  const int workspaceWidth =
      static_cast<int>(std::lround((1280 + 1280 / secondScale) * secondScale));
  RgbImage left;
  RgbImage right;
  ASSERT_TRUE(WaitUntil(
      [&] {
        // KWin cancels a screenshot taken while it applies the new scale.
        RgbImage nowLeft;
        RgbImage nowRight;
        int workspace = 0;
        try {
          nowLeft = output("Virtual-0");
          nowRight = output("Virtual-1");
          workspace = kde.Screen().width;
        } catch (const std::runtime_error&) {
          return false;
        }
        const bool settled = nowRight.width == 1280 && nowLeft == left && nowRight == right &&
                             nowLeft.At(700, 400) != 0 && nowRight.At(700, 400) != 0 &&
                             workspace == workspaceWidth;
        left = std::move(nowLeft);
        right = std::move(nowRight);
        return settled;
      },
      30s))
      << "the outputs never settled at scales 1 and 2";
  kde.Move(1280 + 200, 180);
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(WaitUntil(
      [&] {
        const RgbImage now = output("Virtual-0");
        return !riddled.WaitFor(0ms) && CreditDrawn(now) &&
               FirstDifference(output("Virtual-1"), right, {}) == "" &&
               FirstDifference(now, left, {kCreditBox}) == "";
      },
      30s))
      << "at scale 1: " << FirstDifference(output("Virtual-0"), left, {kCreditBox})
      << "; at scale 2: " << FirstDifference(output("Virtual-1"), right, {}) << "; "
      << riddled.Errors();
  kde.Escape();
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
}

}  // namespace
}  // namespace riddled::test
