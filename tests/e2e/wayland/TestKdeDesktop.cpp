// riddled on a headless KWin with KDE's portal. Installed with its desktop entry, it takes the
// screen through KWin itself, without the pointer: the frozen desktop has no stale arrow where
// the pointer was at launch. Without the entry it falls back to the portal. And the one line KDE
// users meet when the portal cannot save its picture. Run inside run-in-kwin, one session for
// every case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Whether the session's output is scaled (RIDDLED_KWIN_SCALE).
bool Scaled() {
  const char* scale = std::getenv("RIDDLED_KWIN_SCALE");
  return scale && std::string(scale) != "1";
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
    if (!std::getenv("RIDDLED_KWIN_WORK")) return;
    // The test's own helper may always look at the screen, and so may riddled where it is
    // installed; a copy elsewhere has no entry.
    WriteEntry("riddled-kwin-remote", RIDDLED_KWIN_REMOTE);
    WriteEntry("riddled", RIDDLED_BINARY);
    BuildServiceCache();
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
    if (Scaled()) {
      GTEST_SKIP() << "run in a session at scale 1";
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
  WriteEntry("riddled-kwin-remote", RIDDLED_KWIN_REMOTE);
  WriteEntry("riddled", RIDDLED_BINARY);
  BuildServiceCache();
  fs::create_directories(fs::path(std::getenv("HOME")) / "Pictures");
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

}  // namespace
}  // namespace riddled::test
