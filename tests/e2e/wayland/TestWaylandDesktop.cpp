// riddled itself on a headless sway with the real screenshot portal: the frozen desktop, the
// credit, the gun sight, a shot and Escape, also on a scaled output; and the failures that must
// stop it before any window. Run inside run-in-sway, which starts the session and sets
// WAYLAND_DISPLAY, SWAYSOCK, RIDDLED_SWAY_SCALE and RIDDLED_SWAY_RESOLUTION.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/portal/PortalScreen.h"
#include "resources/Pictures.h"
#include "tests/e2e/wayland/DesktopChecks.h"
#include "tests/support/IconPicture.h"
#include "tests/support/NoTrace.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The output's size in its own pixels, whatever its scale, as run-in-sway set it up.
std::pair<int, int> OutputSize() {
  const char* resolution = std::getenv("RIDDLED_SWAY_RESOLUTION");
  int width = 1280;
  int height = 720;
  if (resolution) {
    std::sscanf(resolution, "%dx%d", &width, &height);
  }
  return {width, height};
}
const int kWidth = OutputSize().first;
const int kHeight = OutputSize().second;

// The session's output scale, as run-in-sway set it.
float OutputScale() {
  const char* scale = std::getenv("RIDDLED_SWAY_SCALE");
  return scale ? std::strtof(scale, nullptr) : 1.0f;
}

// Twips to the output's pixels as the program's layout rounds them.
int Pixels(float twips, float scale) {
  return static_cast<int>(std::floor(twips * scale / 15.0f + 0.5f));
}

// A length of the output's own pixels in the layout's logical ones, and back.
int Logical(int pixels) {
  return static_cast<int>(std::lround(static_cast<float>(pixels) / OutputScale()));
}
int Device(int logical) { return static_cast<int>(static_cast<float>(logical) * OutputScale()); }

bool Whole(float value) { return value == std::floor(value); }

fs::path Work() {
  const char* work = std::getenv("RIDDLED_SWAY_WORK");
  return work ? fs::path(work) : fs::temp_directory_path();
}

class Sway {
 public:
  // The screen as grim takes it, the whole layout or one output in its own pixels; with the
  // pointer drawn in when asked.
  static RgbImage Screen(bool withPointer = false, const std::string& output = "") {
    std::vector<std::string> options;
    if (withPointer) options.push_back("-c");
    if (!output.empty()) {
      options.push_back("-o");
      options.push_back(output);
    }
    return GrimScreen(Work(), options);
  }
  static void Run(const std::vector<std::string>& argv) {
    Process process(argv);
    if (process.WaitFor(20s) != 0) {
      throw std::runtime_error(argv[0] + " failed: " + process.Errors());
    }
  }
};

// Whether the sway the session runs is this version or a later one.
bool SwayAtLeast(int major, int minor) {
  Process version({"/usr/bin/swaymsg", "-t", "get_version"});
  if (version.WaitFor(20s) != 0) return false;
  const std::string text = version.Output();
  std::smatch found;
  if (!std::regex_search(text, found, std::regex(R"re("major": (\d+),\s*"minor": (\d+))re"))) {
    return false;
  }
  const int foundMajor = std::stoi(found[1]);
  return foundMajor > major || (foundMajor == major && std::stoi(found[2]) >= minor);
}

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
    const RgbImage plain = Sway::Screen();
    Sway::Run({"/usr/bin/swaymsg", "output HEADLESS-1 bg " + wallpaper.string() + " stretch"});
    if (Whole(OutputScale())) {
      ASSERT_TRUE(WaitUntil([&] { return Sway::Screen() == ReadPng(wallpaper); }, 20s))
          << "the wallpaper never showed exactly";
    } else {
      // At a fractional scale the wallpaper program draws at the next whole one, and the
      // compositor scales that down: the wallpaper shows, but not pixel for pixel.
      RgbImage last = plain;
      ASSERT_TRUE(WaitUntil(
          [&] {
            RgbImage now = Sway::Screen();
            const bool settled = !(now == plain) && now == last;
            last = std::move(now);
            return settled;
          },
          20s))
          << "the wallpaper never showed";
    }
    // The pointer moves in the layout's logical pixels, which are the output's own at scale 1.
    PointerOver(LogicalWidth(), LogicalHeight());
  }

  // A pointer that moves over a layout of outputs this large.
  void PointerOver(int width, int height) {
    pointer_.reset();
    pointer_.emplace(std::vector<std::string>{RIDDLED_VIRTUAL_POINTER, std::to_string(width),
                                              std::to_string(height)},
                     std::vector<std::string>{}, true);
    commands_ = 0;
  }

  static int LogicalWidth() { return Logical(kWidth); }
  static int LogicalHeight() { return Logical(kHeight); }

  // In logical pixels.
  void MovePointer(int x, int y) {
    pointer_->Send("move " + std::to_string(x) + " " + std::to_string(y));
    Acknowledged();
  }
  void Click() {
    pointer_->Send("click");
    Acknowledged();
  }
  // riddled's window up over `before` (the screen no longer the desktop) with the program still
  // running, and a moment more for the compositor to settle. Checked every `step`.
  static void WaitUntilCovered(const RgbImage& before, Process& riddled,
                               std::chrono::milliseconds timeout = 20s,
                               std::chrono::milliseconds step = 20ms) {
    ASSERT_TRUE(
        WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) != ""; }, timeout, step))
        << riddled.Errors();
    ASSERT_FALSE(riddled.WaitFor(0ms).has_value()) << riddled.Errors();
    std::this_thread::sleep_for(300ms);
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

  platform::formats::PixelBuffer desktop_;
  std::optional<Process> pointer_;
  int commands_ = 0;
};

struct Differences {
  long count = 0;
  std::string first;
  int largest = 0;  // the largest difference of one colour channel
};

// The pixels outside `skip` boxes where two pictures of the same size differ.
Differences DifferencesOutside(const RgbImage& a, const RgbImage& b,
                               std::initializer_list<PixelRect> skip) {
  Differences differences;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool skipped = false;
      for (const PixelRect& box : skip) skipped = skipped || box.Contains(x, y);
      const std::uint32_t p = a.At(x, y);
      const std::uint32_t q = b.At(x, y);
      if (skipped || p == q) continue;
      if (differences.count++ == 0) {
        differences.first = std::to_string(x) + "," + std::to_string(y);
      }
      for (int shift : {0, 8, 16}) {
        differences.largest =
            std::max(differences.largest, std::abs(static_cast<int>((p >> shift) & 0xff) -
                                                   static_cast<int>((q >> shift) & 0xff)));
      }
    }
  }
  return differences;
}

long DifferencesInside(const RgbImage& a, const RgbImage& b, const PixelRect& box) {
  long count = 0;
  for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, a.height); ++y) {
    for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, a.width); ++x) {
      count += a.At(x, y) != b.At(x, y);
    }
  }
  return count;
}

TEST_F(WaylandDesktopTest, FreezesTheDesktopShootsAndGivesItBackOnEscape) {
  // The pointer starts away from where it will aim: on headless sway the compositor draws the
  // pointer into the picture, so the frozen desktop keeps the old one where it was.
  MovePointer(1100, 600);
  const RgbImage before = Sway::Screen();
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});

  // The credit shows once the window is up; until then the desktop itself is on screen.
  ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled));
  MovePointer(640, 360);
  MovePointer(641, 361);
  MovePointer(640, 360);
  const RgbImage frozen = Sway::Screen();

  // The desktop, exactly, outside the credit and the pointer.
  EXPECT_EQ(FirstDifference(frozen, before, {kCreditBox, Around(640, 360)}), "");
  // The credit line is blue, and the pointer is the gun sight, its centre on the pointer.
  ExpectCredit(before, frozen);
  ExpectGunSight(Sway::Screen(true), 640, 360);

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
  // Not a line from the libraries either.
  EXPECT_EQ(riddled.Errors(), "");
  // The desktop is given back, and the portal's picture of it is gone.
  MovePointer(1100, 600);
  EXPECT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) == ""; }, 10s));
  EXPECT_FALSE(fs::exists("/tmp/out.png"));
}

// The part of a picture `width` pixels wide from column `left`, at its own size.
platform::formats::PixelBuffer Part(const platform::formats::PixelBuffer& image, int left,
                                    int width) {
  platform::formats::PixelBuffer part{width, image.height, {}};
  for (int y = 0; y < image.height; ++y) {
    const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width + left;
    part.pixels.insert(part.pixels.end(), row, row + width);
  }
  return part;
}

// Two outputs side by side: each window shows its own output's part of the desktop, a press on
// either shoots there, in the desktop's coordinates, and Escape, or the compositor closing either
// window, ends it all.
TEST_F(WaylandDesktopTest, FreezesEveryOutputAndShootsOnEach) {
  // A second output right of the first. The two wallpapers are the two halves of one pattern, so
  // that a part of the desktop shown on the wrong output, or shifted, cannot pass for it.
  const platform::formats::PixelBuffer desktop = PatternImage(2 * kWidth, kHeight);
  const fs::path right = Work() / "right.png";
  WritePng(right, Part(desktop, kWidth, kWidth));
  Sway::Run({"/usr/bin/swaymsg", "create_output"});
  Sway::Run({"/usr/bin/swaymsg",
             "output HEADLESS-2 mode " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                 " position " + std::to_string(kWidth) + " 0 bg " + right.string() + " stretch"});
  const RgbImage whole = [&] {
    RgbImage image(desktop.width, desktop.height);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        image.Set(x, y, desktop.pixels[static_cast<std::size_t>(y) * desktop.width + x] & 0xffffff);
      }
    }
    return image;
  }();
  ASSERT_TRUE(WaitUntil([&] { return Sway::Screen() == whole; }, 20s))
      << "the two outputs never showed the pattern exactly";
  PointerOver(2 * kWidth, kHeight);
  // Away from every place the test looks at: the compositor draws the pointer into every
  // picture, the frozen one included.
  const int parkX = 2 * kWidth - 160;
  const int parkY = kHeight - 70;
  MovePointer(parkX, parkY);
  const RgbImage before = Sway::Screen();
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  // A picture every quarter of a second, not back to back: with grim copying the two outputs
  // without a pause beside it, the portal's first screenshot can take 20 seconds.
  ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled, 30s, 250ms));
  // Until the first shot, the whole desktop as it was, on both outputs, the credit line aside.
  EXPECT_EQ(FirstDifference(Sway::Screen(), before, {kCreditBox, Around(parkX, parkY)}), "");

  // A shot on each output: each leaves its hole, and the other's stays. The right one last, so
  // that Escape goes to the window there, which the press gave the keyboard.
  const std::pair<int, int> aims[] = {{400, 500}, {kWidth + 640, 360}};
  for (const auto& [x, y] : aims) {
    SCOPED_TRACE("the shot at " + std::to_string(x) + "," + std::to_string(y));
    MovePointer(x + 1, y + 1);
    MovePointer(x, y);
    const RgbImage aimed = Sway::Screen();
    Click();
    ASSERT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), aimed, {}) != ""; }, 10s))
        << riddled.Errors();
  }
  MovePointer(parkX + 1, parkY);
  MovePointer(parkX, parkY);
  std::this_thread::sleep_for(300ms);
  const RgbImage shot = Sway::Screen();
  EXPECT_EQ(
      FirstDifference(shot, before,
                      {kCreditBox, Around(parkX, parkY), HoleAt(aims[0].first, aims[0].second),
                       HoleAt(aims[1].first, aims[1].second)}),
      "");
  for (const auto& [x, y] : aims) {
    const PixelRect hole = HoleAt(x, y);
    EXPECT_EQ(PictureDifferences(shot, test::ReadShownPixels(resources::HolePicture()), hole.x,
                                 hole.y, 32),
              0)
        << "the hole at " << x << "," << y;
  }

  Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
  // The desktop is given back; the pointer moves, so that the compositor draws its own again.
  MovePointer(parkX + 1, parkY);
  MovePointer(parkX, parkY);
  EXPECT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) == ""; }, 10s));

  // The compositor closing the window on either output ends the program as Escape does.
  Process closed({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) != ""; }, 20s))
      << closed.Errors();
  Sway::Run({"/usr/bin/swaymsg", "[workspace=2] kill"});
  EXPECT_EQ(closed.WaitFor(10s), 0) << closed.Errors();
  EXPECT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) == ""; }, 10s));
}

// On a scaled output the window gets the output's own pixels: the frozen desktop is the
// portal's picture one pixel on one pixel, not a copy in logical pixels that the compositor
// enlarges again, while the credit line, the gun sight and the hole are drawn at the scale, the
// hole under the gun sight's centre. Exact wherever the output's size in logical pixels is
// whole; where it is not (1280 pixels at 1.5 are 853.33), the compositor stretches the window's
// 1280 pixels over 1279.5, and the pixels that then differ are counted and recorded.
TEST_F(WaylandDesktopTest, AtTheOutputsScaleTheDesktopStaysSharpAndItsOwnThingsGrow) {
  const float scale = OutputScale();
  const bool exact =
      Whole(static_cast<float>(kWidth) / scale) && Whole(static_cast<float>(kHeight) / scale);
  // Where the gun sight aims, in the output's pixels, at a whole logical pixel at 1.25, 1.5, 2.
  const int aimX = 660;
  const int aimY = 360;
  const int aimLogicalX = Logical(aimX);
  const int aimLogicalY = Logical(aimY);
  const PixelRect credit{Pixels(240, scale), Pixels(240, scale), Pixels(6495, scale),
                         Pixels(1215, scale)};
  const int side = Pixels(480, scale);
  const PixelRect sight{aimX - side / 2, aimY - side / 2, side, side};
  const PixelRect hole{aimX + Pixels(-240, scale), aimY + Pixels(-250, scale), side, side};
  // The compositor draws its pointer into every picture of the screen (the portal's too), so
  // the pictures compared are taken with it here, away from everything else.
  const int awayX = LogicalWidth() - 100;
  const int awayY = LogicalHeight() - 60;
  const int awayPixelX = Device(awayX);
  const int awayPixelY = Device(awayY);
  const PixelRect away{awayPixelX - side, awayPixelY - side, 2 * side, 2 * side};

  MovePointer(awayX, awayY);
  const RgbImage before = Sway::Screen();
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled));
  MovePointer(awayX - 1, awayY);
  MovePointer(awayX, awayY);
  const RgbImage frozen = Sway::Screen();

  const Differences desktop = DifferencesOutside(frozen, before, {credit, away});
  ::testing::Test::RecordProperty("frozen_pixels_that_differ", static_cast<int>(desktop.count));
  std::cout << "at scale " << scale << ", " << kWidth << "x" << kHeight << ": " << desktop.count
            << " of " << kWidth * kHeight
            << " pixels of the frozen desktop differ from the live one (first at " << desktop.first
            << ", by up to " << desktop.largest << " in a colour channel)\n";
  if (exact) {
    EXPECT_EQ(desktop.count, 0) << "first at " << desktop.first;
  } else {
    // Stretched by a hair, the wallpaper's colours move by little; a picture enlarged from
    // logical pixels would be off by whole neighbours.
    EXPECT_LE(desktop.largest, 64);
  }

  // The credit line's letters, as many more as the scale makes them.
  int solidBlue = 0;
  for (int y = credit.y; y < credit.y + credit.height; ++y) {
    for (int x = credit.x; x < credit.x + credit.width; ++x) {
      solidBlue += frozen.At(x, y) == 0x0000ff;
    }
  }
  EXPECT_GT(solidBlue, static_cast<int>(300 * scale * scale));

  // The pointer is the gun sight enlarged, its centre where it aims.
  MovePointer(aimLogicalX + 1, aimLogicalY);
  MovePointer(aimLogicalX, aimLogicalY);
  const RgbImage withPointer = Sway::Screen(true);
  const long sightPixels = PictureDifferences(
      withPointer, test::ReadShownPixels(resources::GunSightPicture()), sight.x, sight.y, side);
  ::testing::Test::RecordProperty("gun_sight_pixels_that_differ", static_cast<int>(sightPixels));
  std::cout << "at scale " << scale << ": " << sightPixels << " pixels of the gun sight differ\n";
  if (exact) {
    EXPECT_EQ(sightPixels, 0);
  }

  // A shot leaves the enlarged hole under the sight's centre, and nothing else changes.
  Click();
  MovePointer(awayX, awayY);
  RgbImage shot;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = Sway::Screen();
        return DifferencesInside(shot, frozen, hole) > side;
      },
      10s));
  std::this_thread::sleep_for(200ms);
  shot = Sway::Screen();
  const Differences elsewhere = DifferencesOutside(shot, frozen, {hole});
  const long holePixels = PictureDifferences(shot, test::ReadShownPixels(resources::HolePicture()),
                                             hole.x, hole.y, side);
  ::testing::Test::RecordProperty("hole_pixels_that_differ", static_cast<int>(holePixels));
  std::cout << "at scale " << scale << ": " << holePixels << " pixels of the hole differ, "
            << elsewhere.count << " elsewhere\n";
  if (exact) {
    EXPECT_EQ(holePixels, 0);
    EXPECT_EQ(elsewhere.count, 0) << "first at " << elsewhere.first;
  }

  Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
}

// Two outputs at scales 1 and 2 side by side: each window draws its own output's part of the
// desktop in that output's own pixels, so both are the desktop pixel for pixel, not one of them
// enlarged or reduced from the other's scale.
TEST_F(WaylandDesktopTest, EveryOutputIsExactAtItsOwnScale) {
  if (OutputScale() != 1.0f) GTEST_SKIP() << "run in a session at scale 1";
  const platform::formats::PixelBuffer right = PatternImage(2 * kWidth, 2 * kHeight);
  const fs::path wallpaper = Work() / "right.png";
  WritePng(wallpaper, right);
  Sway::Run({"/usr/bin/swaymsg", "create_output"});
  Sway::Run({"/usr/bin/swaymsg", "output HEADLESS-2 mode " + std::to_string(2 * kWidth) + "x" +
                                     std::to_string(2 * kHeight) + " position " +
                                     std::to_string(kWidth) + " 0 scale 2 bg " +
                                     wallpaper.string() + " stretch"});
  ASSERT_TRUE(
      WaitUntil([&] { return Sway::Screen(false, "HEADLESS-2") == ReadPng(wallpaper); }, 20s))
      << "the scaled output never showed its wallpaper exactly";
  // The pointer parks on the right output, away from the credit line on the left one.
  PointerOver(2 * kWidth, kHeight);
  const int parkX = 2 * kWidth - 100;
  const int parkY = kHeight - 60;
  MovePointer(parkX, parkY);
  const RgbImage left = Sway::Screen(false, "HEADLESS-1");
  const RgbImage scaled = Sway::Screen(false, "HEADLESS-2");
  const RgbImage before = Sway::Screen();
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled, 30s, 250ms));
  const Differences onLeft =
      DifferencesOutside(Sway::Screen(false, "HEADLESS-1"), left, {kCreditBox});
  const Differences onRight =
      DifferencesOutside(Sway::Screen(false, "HEADLESS-2"), scaled,
                         {{2 * (parkX - kWidth) - 64, 2 * parkY - 64, 128, 128}});
  EXPECT_EQ(onLeft.count, 0) << "at scale 1, first at " << onLeft.first;
  EXPECT_EQ(onRight.count, 0) << "at scale 2, first at " << onRight.first;

  // The credit line on the left output at its scale, 1.
  const RgbImage frozenLeft = Sway::Screen(false, "HEADLESS-1");
  const RgbImage frozenRight = Sway::Screen(false, "HEADLESS-2");
  int solidBlue = 0;
  for (int y = kCreditBox.y; y < kCreditBox.y + kCreditBox.height; ++y) {
    for (int x = kCreditBox.x; x < kCreditBox.x + kCreditBox.width; ++x) {
      solidBlue += frozenLeft.At(x, y) == 0x0000ff;
    }
  }
  EXPECT_GT(solidBlue, 300);
  // A shot on each output leaves a hole of that output's scale under the aim, and nothing else
  // changes there; the right one last, so that Escape goes to the window there.
  struct Aim {
    const char* output;
    int x, y;  // in the layout's logical pixels
    int left;  // the output's left edge there
    float scale;
    const RgbImage& frozen;
  };
  const Aim aims[] = {{"HEADLESS-1", 600, 400, 0, 1, frozenLeft},
                      {"HEADLESS-2", kWidth + 500, 300, kWidth, 2, frozenRight}};
  for (const Aim& aim : aims) {
    SCOPED_TRACE(aim.output);
    const int side = Pixels(480, aim.scale);
    const PixelRect hole{Pixels(15.0f * static_cast<float>(aim.x - aim.left) - 240, aim.scale),
                         Pixels(15.0f * static_cast<float>(aim.y) - 250, aim.scale), side, side};
    MovePointer(aim.x + 1, aim.y);
    MovePointer(aim.x, aim.y);
    Click();
    // The compositor draws the pointer into its pictures: back where the frozen ones have it.
    MovePointer(parkX + 1, parkY);
    MovePointer(parkX, parkY);
    RgbImage shot;
    ASSERT_TRUE(WaitUntil(
        [&] {
          shot = Sway::Screen(false, aim.output);
          return DifferencesInside(shot, aim.frozen, hole) > side;
        },
        10s));
    std::this_thread::sleep_for(200ms);
    shot = Sway::Screen(false, aim.output);
    EXPECT_EQ(PictureDifferences(shot, test::ReadShownPixels(resources::HolePicture()), hole.x,
                                 hole.y, side),
              0);
    const Differences elsewhere = DifferencesOutside(shot, aim.frozen, {hole, kCreditBox});
    EXPECT_EQ(elsewhere.count, 0) << "first at " << elsewhere.first;
  }
  Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
}

// A virtual keyboard whose key comes together with its keymap, as on-screen keyboards send
// them (wtype without a delay): Escape ends the program, every time.
TEST_F(WaylandDesktopTest, EscapeFromANewVirtualKeyboardEndsItEveryTime) {
  MovePointer(1100, 600);
  const RgbImage before = Sway::Screen();
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled, 20s, 20ms));
    Sway::Run({"/usr/bin/wtype", "-k", "Escape"});
    EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
    EXPECT_EQ(riddled.Errors(), "");
    ASSERT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) == ""; }, 10s));
  }
}

// riddled holds no idle inhibitor: the session's idle timeout still fires while it is up, so
// the screen locks on idle as it would without it.
TEST_F(WaylandDesktopTest, TheSessionStillGoesIdleWhileItIsUp) {
  MovePointer(1100, 600);
  const RgbImage before = Sway::Screen();
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled));
  const fs::path idle = Work() / "idle";
  Process swayidle({"/usr/bin/swayidle", "-w", "timeout", "2", "touch " + idle.string()});
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(idle); }, 15s)) << "the idle timeout never fired";
  EXPECT_FALSE(riddled.WaitFor(0ms).has_value()) << riddled.Errors();
  swayidle.Stop();
  Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
}

// A lock screen started while riddled is up covers it whole and takes the keyboard: an Escape
// then goes to the locker, not to riddled. Once the locker is gone riddled is back and ends on
// Escape as ever. swaylock on sway 1.7 locks through a layer-shell surface above every window
// and the input inhibitor.
TEST_F(WaylandDesktopTest, TheLockScreenStaysAboveItAndItStillEnds) {
  if (!fs::exists("/usr/bin/swaylock")) GTEST_SKIP() << "swaylock is not installed";
  MovePointer(1100, 600);
  const RgbImage before = Sway::Screen();
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled));
  const RgbImage frozen = Sway::Screen();
  Process locker({"/usr/bin/swaylock", "--color", "00ff00"});
  // Only the locker's colour, but where its ring shows once a key is typed, at the centre, and
  // where the pointer is: sway 1.10 draws its pointer into the picture, faintly over the lock.
  const PixelRect pointer{1100 - 48, 600 - 48, 96, 96};
  const auto locked = [&pointer](const RgbImage& screen, PixelRect ring = {0, 0, 0, 0}) {
    for (int y = 0; y < screen.height; ++y) {
      for (int x = 0; x < screen.width; ++x) {
        if (!ring.Contains(x, y) && !pointer.Contains(x, y) && screen.At(x, y) != 0x00ff00) {
          return false;
        }
      }
    }
    return screen.width > 0;
  };
  ASSERT_TRUE(WaitUntil([&] { return locked(Sway::Screen()); }, 15s))
      << "the screen never showed the locker alone; " << locker.Errors();
  Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(riddled.WaitFor(0ms).has_value()) << "riddled got the locker's key";
  EXPECT_TRUE(locked(Sway::Screen(), {kWidth / 2 - 100, kHeight / 2 - 100, 200, 200}));
  locker.Stop();
  if (SwayAtLeast(1, 8)) {
    // sway 1.8 and later lock through ext-session-lock: a locker that ends without unlocking
    // leaves the session locked, and only the password would bring riddled's window back.
    std::this_thread::sleep_for(1s);
    EXPECT_NE(FirstDifference(Sway::Screen(), frozen, {}), "") << "the lock went with its locker";
    EXPECT_FALSE(riddled.WaitFor(0ms).has_value()) << riddled.Errors();
    return;
  }
  EXPECT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), frozen, {}) == ""; }, 10s))
      << "riddled's window did not come back from under the locker";
  Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
  EXPECT_EQ(riddled.Errors(), "");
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
       // sway's words: no advice meant for another desktop.
       "riddled: failed to read the screen: the desktop answered that the screenshot failed\n"},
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

// The wlroots portal's back end is installed but stops at once without PipeWire: riddled says
// so, rather than that there is no back end. Run in a session without PipeWire.
TEST_F(WaylandDesktopTest, SaysTheBackEndIsInstalledButDidNotStart) {
  if (std::string_view(std::getenv("RIDDLED_SWAY_PIPEWIRE") ? std::getenv("RIDDLED_SWAY_PIPEWIRE")
                                                            : "") != "0") {
    GTEST_SKIP() << "run in a session without PipeWire (RIDDLED_SWAY_PIPEWIRE=0)";
  }
  Process windows({"/usr/bin/swaymsg", "-m", "-t", "subscribe", "[\"window\"]"});
  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(riddled.WaitFor(20s), 1);
  EXPECT_EQ(riddled.Errors(),
            "riddled: failed to read the screen: the desktop's screenshot back end is installed "
            "but did not start (org.freedesktop.impl.portal.desktop.wlr is not on the session "
            "bus; xdg-desktop-portal-wlr needs PipeWire, which is not running)\n");
  std::this_thread::sleep_for(200ms);
  windows.Stop();
  EXPECT_EQ(windows.Output(), "") << "a window appeared";
}

// Fails for every file, folder or process the run of `riddled` added to `before`, its own output
// files aside, a moment after it ended.
void ExpectNothingLeft(const test::TraceSnapshot& before, const std::vector<fs::path>& places,
                       const std::string& mark, const Process& riddled) {
  std::this_thread::sleep_for(500ms);
  const std::string output = "file " + riddled.FilesFolder().string();
  for (const std::string& left : before.NewIn(test::TraceSnapshot::Take(places, mark))) {
    if (!left.starts_with(output)) ADD_FAILURE() << "the run left " << left;
  }
}

// Run through with-own-tmp as well, so that /tmp and /dev/shm hold only the session's files.
TEST_F(WaylandDesktopTest, LeavesNoTraceWhetherItRunsOrFails) {
  if (std::string_view(std::getenv("RIDDLED_OWN_TMP") ? std::getenv("RIDDLED_OWN_TMP") : "") !=
      "done") {
    GTEST_SKIP() << "run through tests/support/with-own-tmp";
  }
  // The portal and the services it starts on its first call make their own files; a desktop
  // has them running already.
  platform::portal::ReadPortalScreen({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, kWidth,
                                     kHeight, [](std::span<const std::uint8_t>, int) {});
  const auto places = test::TracePlaces(std::getenv("HOME"), std::getenv("XDG_RUNTIME_DIR"));
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "refused by the desktop" : "frozen and ended");
    PrivateBus bus;
    TempDir pictures;
    std::optional<FakePortal> portal;
    std::vector<std::string> env{"SDL_AUDIODRIVER=dummy"};
    if (fails) {
      portal.emplace(bus, "refuse", pictures.Path(), pictures.Path() / "log");
      env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.Address());
    }
    const std::string mark = test::NewRunMark();
    env.push_back(mark);
    MovePointer(1100, 600);
    const RgbImage before = Sway::Screen();
    const test::TraceSnapshot files = test::TraceSnapshot::Take(places, mark);
    Process riddled({RIDDLED_BINARY}, env);
    if (fails) {
      EXPECT_EQ(riddled.WaitFor(20s), 1) << riddled.Errors();
    } else {
      ASSERT_TRUE(WaitUntil([&] { return FirstDifference(Sway::Screen(), before, {}) != ""; }, 20s))
          << riddled.Errors();
      std::this_thread::sleep_for(300ms);
      Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
      EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
    }
    ExpectNothingLeft(files, places, mark, riddled);
  }
}

// The sound's start leaves nothing either, whichever sound server runs: the session's own (run
// with PipeWire and without), and PulseAudio beside it. The desktop's picture comes from a fake
// portal, so that the program comes up, and shoots, even where the real one cannot run.
TEST_F(WaylandDesktopTest, LeavesNoTraceWithAnySoundServer) {
  if (std::string_view(std::getenv("RIDDLED_OWN_TMP") ? std::getenv("RIDDLED_OWN_TMP") : "") !=
      "done") {
    GTEST_SKIP() << "run through tests/support/with-own-tmp";
  }
  const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
  const auto places = test::TracePlaces(std::getenv("HOME"), runtime);
  for (const bool pulseAudio : {false, true}) {
    SCOPED_TRACE(pulseAudio ? "with PulseAudio" : "with the session's own sound");
    std::optional<Process> pulse;
    if (pulseAudio) {
      pulse.emplace(std::vector<std::string>{"/usr/bin/pulseaudio", "--daemonize=no", "-n",
                                             "--exit-idle-time=-1", "--load=module-null-sink",
                                             "--load=module-native-protocol-unix"});
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(runtime / "pulse" / "native"); }, 10s))
          << pulse->Errors();
    }
    PrivateBus bus;
    TempDir pictures;
    FakePortal portal(bus, "png-" + std::to_string(kWidth) + "x" + std::to_string(kHeight),
                      pictures.Path(), pictures.Path() / "log");
    const std::string mark = test::NewRunMark();
    MovePointer(1100, 600);
    const RgbImage before = Sway::Screen();
    const test::TraceSnapshot files = test::TraceSnapshot::Take(places, mark);
    Process riddled({RIDDLED_BINARY}, {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), mark});
    ASSERT_NO_FATAL_FAILURE(WaitUntilCovered(before, riddled));
    // A shot, so that the sound device is opened and plays.
    MovePointer(400, 300);
    Click();
    std::this_thread::sleep_for(700ms);
    Sway::Run({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
    EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
    ExpectNothingLeft(files, places, mark, riddled);
  }
}

}  // namespace
}  // namespace riddled::test
