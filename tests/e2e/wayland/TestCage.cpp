// riddled under cage, the kiosk compositor, with the wlroots screenshot portal: over the one
// window cage shows (the tests' pattern), the frozen picture exactly, a shot, and Escape. Run
// inside run-in-cage, which starts the session and sets RIDDLED_CAGE_WORK.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "resources/Pictures.h"
#include "tests/e2e/wayland/DesktopChecks.h"
#include "tests/support/IconPicture.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path Work() {
  const char* work = std::getenv("RIDDLED_CAGE_WORK");
  return work ? fs::path(work) : fs::temp_directory_path();
}

// The output as grim takes it, in its own pixels, without the pointer.
RgbImage Screen() { return GrimScreen(Work()); }

RgbImage Pattern(int width, int height) {
  const platform::formats::PixelBuffer pattern = PatternImage(width, height);
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.Set(x, y, pattern.pixels[static_cast<std::size_t>(y) * width + x] & 0xffffff);
    }
  }
  return image;
}

// cage's pointer and keyboard for the test, where cage offers virtual ones (cage 0.1 has neither
// protocol): a pointer over the whole output, and wtype's keys.
class CageInput {
 public:
  CageInput(int width, int height)
      : pointer_({RIDDLED_VIRTUAL_POINTER, std::to_string(width), std::to_string(height)}, {},
                 true) {}
  // False, with the helper's reason in `why`, where the compositor has no virtual pointers.
  bool Available(std::string& why) {
    if (pointer_.WaitFor(1s).has_value()) {
      why = pointer_.Errors();
      return false;
    }
    return true;
  }
  void Command(const std::string& line) {
    pointer_.Send(line);
    ++commands_;
    std::string expected;
    for (int i = 0; i < commands_; ++i) expected += "ok\n";
    ASSERT_TRUE(WaitUntil([&] { return pointer_.Output() == expected; }, 10s)) << pointer_.Errors();
  }
  void Move(int x, int y) { Command("move " + std::to_string(x) + " " + std::to_string(y)); }

 private:
  Process pointer_;
  int commands_ = 0;
};

TEST(CageTest, FreezesWhatCageShowsShootsAndGivesItBack) {
  if (!std::getenv("RIDDLED_CAGE_WORK")) GTEST_SKIP() << "not inside run-in-cage";
  // The desktop: one window with a picture whose every pixel differs from its neighbours, so
  // that a shifted or scaled frozen picture cannot pass for it.
  Process desktop({RIDDLED_SHOWN_PATTERN});
  RgbImage before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        before = Screen();
        return before.width > 1 && before == Pattern(before.width, before.height);
      },
      20s))
      << "cage never showed the pattern exactly; " << desktop.Output() << desktop.Errors();
  const int width = before.width;
  const int height = before.height;

  CageInput input(width, height);
  std::string noInput;
  const bool withInput = input.Available(noInput);
  // The pointer parks away from every place the test looks at: the compositor may draw it into
  // its pictures.
  const int parkX = width - 100;
  const int parkY = height - 60;
  if (withInput) {
    ASSERT_NO_FATAL_FAILURE(input.Move(parkX, parkY));
    std::this_thread::sleep_for(200ms);
    before = Screen();
  }
  const PixelRect park = Around(parkX, parkY);

  Process riddled({RIDDLED_BINARY}, {"SDL_AUDIODRIVER=dummy"});
  RgbImage frozen;
  // A picture every quarter of a second, not back to back: the portal's own screenshot waits
  // while grim copies the output.
  ASSERT_TRUE(WaitUntil(
      [&] {
        frozen = Screen();
        return CreditDrawn(frozen) || riddled.WaitFor(0ms).has_value();
      },
      20s, 250ms))
      << "the credit never showed; " << riddled.Errors();
  ASSERT_FALSE(riddled.WaitFor(0ms).has_value()) << riddled.Errors();
  std::this_thread::sleep_for(300ms);
  frozen = Screen();
  // What cage showed, exactly, outside the credit and the pointer; the credit line in blue.
  EXPECT_EQ(FirstDifference(frozen, before, {kCreditBox, park}), "");
  ExpectCredit(before, frozen);

  if (withInput) {
    // A shot leaves its hole where the pointer aims, and nothing else changes.
    const int aimX = width / 2;
    const int aimY = height / 2;
    ASSERT_NO_FATAL_FAILURE(input.Move(aimX + 1, aimY + 1));
    ASSERT_NO_FATAL_FAILURE(input.Move(aimX, aimY));
    ASSERT_NO_FATAL_FAILURE(input.Command("click"));
    ASSERT_NO_FATAL_FAILURE(input.Move(parkX + 1, parkY));
    ASSERT_NO_FATAL_FAILURE(input.Move(parkX, parkY));
    const PixelRect hole = HoleAt(aimX, aimY);
    RgbImage shot;
    ASSERT_TRUE(WaitUntil(
        [&] {
          shot = Screen();
          return FirstDifference(shot, frozen, {park}) != "";
        },
        10s))
        << riddled.Errors();
    std::this_thread::sleep_for(200ms);
    shot = Screen();
    EXPECT_EQ(FirstDifference(shot, frozen, {park, hole}), "");
    EXPECT_EQ(
        PictureDifferences(shot, ReadShownPixels(resources::HolePicture()), hole.x, hole.y, 32), 0);
    Process escape({"/usr/bin/wtype", "-s", "300", "-k", "Escape"});
    EXPECT_EQ(escape.WaitFor(20s), 0) << escape.Errors();
  } else {
    // Nothing can press or type here: SIGTERM, as a session's end sends it, ends it as cleanly.
    std::cout << "no shot or Escape under this cage: " << noInput;
    riddled.Signal(SIGTERM);
  }
  EXPECT_EQ(riddled.WaitFor(10s), 0) << riddled.Errors();
  EXPECT_EQ(riddled.Errors(), "");
  // cage shows the window below again, and the portal's picture is gone.
  EXPECT_TRUE(WaitUntil([&] { return FirstDifference(Screen(), before, {park}) == ""; }, 10s));
  EXPECT_FALSE(fs::exists("/tmp/out.png"));
  EXPECT_FALSE(desktop.WaitFor(0ms).has_value()) << desktop.Errors();
}

}  // namespace
}  // namespace riddled::test
