// riddled itself on a headless sway with the real screenshot portal: the frozen desktop, the
// credit, the gun sight, a shot and Escape; and the failures that must stop it before any window.
// Run inside run-in-sway, which starts the session and sets WAYLAND_DISPLAY and SWAYSOCK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "resources/Pictures.h"
#include "tests/resources/IconReading.h"
#include "tests/wayland/TestSupport.h"

namespace riddled::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::PixelRect;
using e2e::RgbImage;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Where the credit may draw, from the form's stored layout.
constexpr PixelRect kCreditBox{16, 16, 434, 82};

fs::path Work() {
  const char* work = std::getenv("RIDDLED_SWAY_WORK");
  return work ? fs::path(work) : fs::temp_directory_path();
}

class Sway {
 public:
  // The screen as grim takes it; with the pointer drawn in when asked.
  static RgbImage Screen(bool withPointer = false) {
    const fs::path file = Work() / "screen.png";
    std::vector<std::string> argv{"/usr/bin/grim"};
    if (withPointer) argv.push_back("-c");
    argv.push_back(file.string());
    Process grim(argv);
    if (grim.WaitFor(20s) != 0) {
      throw std::runtime_error("grim failed: " + grim.Errors());
    }
    RgbImage image = ReadPng(file);
    fs::remove(file);
    return image;
  }
  static void Run(const std::vector<std::string>& argv) {
    Process process(argv);
    if (process.WaitFor(20s) != 0) {
      throw std::runtime_error(argv[0] + " failed: " + process.Errors());
    }
  }
};

class WaylandDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("WAYLAND_DISPLAY") || !std::getenv("SWAYSOCK")) {
      GTEST_SKIP() << "not inside run-in-sway";
    }
    // A wallpaper whose every pixel differs from its neighbours, so a shifted or scaled
    // picture cannot pass for the desktop.
    desktop_ = PatternImage(kWidth, kHeight);
    const fs::path wallpaper = Work() / "wallpaper.png";
    WritePng(wallpaper, desktop_);
    Sway::Run({"/usr/bin/swaymsg", "output HEADLESS-1 bg " + wallpaper.string() + " stretch"});
    ASSERT_TRUE(WaitUntil([&] { return Sway::Screen() == ReadPng(wallpaper); }, 20s))
        << "the wallpaper never showed exactly";
    pointer_.emplace(std::vector<std::string>{RIDDLED_VIRTUAL_POINTER, std::to_string(kWidth),
                                              std::to_string(kHeight)},
                     std::vector<std::string>{}, true);
  }

  void MovePointer(int x, int y) {
    pointer_->Send("move " + std::to_string(x) + " " + std::to_string(y));
    Acknowledged();
  }
  void Click() {
    pointer_->Send("click");
    Acknowledged();
  }
  void Acknowledged() {
    ++commands_;
    const std::string expected = [&] {
      std::string lines;
      for (int i = 0; i < commands_; ++i) lines += "ok\n";
      return lines;
    }();
    ASSERT_TRUE(WaitUntil([&] { return pointer_->Output() == expected; }, 10s))
        << pointer_->Errors();
  }

  platform::portal::PixelImage desktop_;
  std::optional<Process> pointer_;
  int commands_ = 0;
};

// Every pixel outside `skip` boxes the same in both pictures; reports the first that is not.
std::string FirstDifference(const RgbImage& a, const RgbImage& b,
                            std::initializer_list<PixelRect> skip) {
  if (a.width != b.width || a.height != b.height) return "the sizes differ";
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool skipped = false;
      for (const PixelRect& box : skip) skipped = skipped || box.Contains(x, y);
      if (!skipped && a.At(x, y) != b.At(x, y)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

PixelRect Around(int x, int y) { return {x - 16, y - 16, 32, 32}; }

TEST_F(WaylandDesktopTest, FreezesTheDesktopShootsAndGivesItBackOnEscape) {
  // The pointer starts away from where it will aim: on headless sway the compositor draws the
  // pointer into the picture, so the frozen desktop keeps the old one where it was.
  MovePointer(1100, 600);
  const RgbImage before = Sway::Screen();
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});

  // The credit shows once the window is up; until then the desktop itself is on screen.
  ASSERT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) != ""; }, 20s))
      << riddled.Errors();
  ASSERT_FALSE(riddled.WaitFor(0ms).has_value()) << riddled.Errors();
  std::this_thread::sleep_for(300ms);
  MovePointer(640, 360);
  MovePointer(641, 361);
  MovePointer(640, 360);
  const RgbImage frozen = Sway::Screen();

  // The desktop, exactly, outside the credit and the pointer.
  EXPECT_EQ(FirstDifference(frozen, before, {kCreditBox, Around(640, 360)}), "");
  // The credit line is blue: what it covers loses red and green and gains blue.
  int solidBlue = 0;
  for (int y = kCreditBox.y; y < kCreditBox.y + kCreditBox.height; ++y) {
    for (int x = kCreditBox.x; x < kCreditBox.x + kCreditBox.width; ++x) {
      const std::uint32_t was = before.At(x, y);
      const std::uint32_t is = frozen.At(x, y);
      if (is == 0x0000ff) ++solidBlue;
      ASSERT_TRUE(((is >> 16) & 0xff) <= ((was >> 16) & 0xff) &&
                  ((is >> 8) & 0xff) <= ((was >> 8) & 0xff) && (is & 0xff) >= (was & 0xff))
          << "not blue at " << x << "," << y;
    }
  }
  EXPECT_GT(solidBlue, 300);

  // The pointer is the gun sight, its centre on the pointer's position.
  const RgbImage withPointer = Sway::Screen(true);
  const resources::testing::ShownPixels sight =
      resources::testing::ReadShownPixels(resources::GunSightPicture());
  int drawn = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const std::uint32_t is = withPointer.At(640 - 16 + x, 360 - 16 + y);
      if (sight[y][x] == resources::testing::Shown::kBlack) {
        EXPECT_EQ(is, 0x000000u) << "sight pixel " << x << "," << y;
        ++drawn;
      } else if (sight[y][x] == resources::testing::Shown::kWhite) {
        EXPECT_EQ(is, 0xffffffu) << "sight pixel " << x << "," << y;
        ++drawn;
      }
    }
  }
  EXPECT_GT(drawn, 100);

  // A shot leaves a hole where the pointer aims, and nothing else changes.
  Click();
  RgbImage shot;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = Sway::Screen();
        return FirstDifference(shot, frozen, {kCreditBox}) != "";
      },
      10s));
  EXPECT_EQ(FirstDifference(shot, frozen, {kCreditBox, Around(640, 360)}), "");

  // wtype's keyboard is new to the seat: SDL 2.26 can crash on a key that arrives before it
  // has taken the new keyboard's keymap, so the key waits a moment after the keyboard appears.
  Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
  // The desktop is given back, and the portal's picture of it is gone.
  MovePointer(1100, 600);
  EXPECT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) == ""; }, 10s));
  EXPECT_FALSE(fs::exists("/tmp/out.png"));
}

struct StartFailure {
  const char* name;
  const char* portalMode;  // empty: no portal on the bus at all
  std::vector<std::string> env;
  const char* line;  // how the one line on stderr starts
};

TEST_F(WaylandDesktopTest, StopsWithOneLineBeforeAnyWindowWhenTheScreenCannotBeRead) {
  const StartFailure cases[] = {
      {"refused",
       "refuse",
       {},
       "riddled: failed to read the screen: the desktop refused the screenshot; to let programs "
       "take screenshots without asking on GNOME, run: busctl --user call"},
      {"no portal", "", {}, "riddled: failed to read the screen: no screenshot portal is running"},
      {"the user's own driver choice",
       "",
       {"SDL_VIDEODRIVER=x11"},
       "riddled: failed to open the display:"},
  };
  for (const StartFailure& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateBus bus;
    TempDir pictures;
    std::optional<FakePortal> portal;
    if (*c.portalMode) portal.emplace(bus, c.portalMode, pictures.Path(), pictures.Path() / "log");
    Process windows({"/usr/bin/swaymsg", "-m", "-t", "subscribe", "[\"window\"]"});
    std::vector<std::string> env{"SDL_AUDIODRIVER=dummy",
                                 "DBUS_SESSION_BUS_ADDRESS=" + bus.Address()};
    env.insert(env.end(), c.env.begin(), c.env.end());
    Process riddled({RIDDLED_BINARY}, env);
    EXPECT_EQ(riddled.WaitFor(20s), 1);
    const std::string errors = riddled.Errors();
    EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    std::this_thread::sleep_for(200ms);
    windows.Stop();
    EXPECT_EQ(windows.Output(), "") << "a window appeared";
  }
}

}  // namespace
}  // namespace riddled::testing
