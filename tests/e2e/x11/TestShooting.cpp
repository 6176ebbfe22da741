// Shooting: presses at exact pixels leave bullet holes there, and they accumulate.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

constexpr unsigned kLeft = 1;
constexpr unsigned kMiddle = 2;
constexpr unsigned kRight = 3;

struct Press {
  int x;
  int y;
  unsigned button = kLeft;
};

struct ShotsCase {
  const char* name;
  std::vector<Press> presses;
  WindowManager windowManager = WindowManager::Bare;
};

// Names the case in test listings, instead of dumping its bytes.
class Shots : public ::testing::TestWithParam<ShotsCase> {};

// Each press must leave the hole's exact picture at its place over everything shot before,
// and leave every other pixel of the frozen desktop alone.
TEST_P(Shots, LeaveTheirHolesWherePressed) {
  TestDesktop desktop({.windowManager = GetParam().windowManager});
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  for (const Press& press : GetParam().presses) {
    ASSERT_TRUE(desktop.Shoot(press.x, press.y, press.button)) << Describe(riddled);
  }
  SaveScreenshot(desktop.Probe().Screen(), "shot");
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(riddled.ProgramStderrLines().empty()) << Describe(riddled);
}

// The screen is 1280×720; the client window lies at (520, 260) to (880, 500) under the frozen
// picture, which makes no difference to a press.
INSTANTIATE_TEST_SUITE_P(
    Presses, Shots,
    ::testing::Values(
        ShotsCase{"Left", {{300, 400}}}, ShotsCase{"Right", {{300, 400, kRight}}},
        ShotsCase{"Middle", {{300, 400, kMiddle}}},
        ShotsCase{"ThreePlaces", {{200, 500}, {1000, 150, kRight}, {600, 300, kMiddle}}},
        ShotsCase{"ThreePlacesUnderOpenbox",
                  {{200, 500}, {1000, 150, kRight}, {600, 300, kMiddle}},
                  WindowManager::Openbox},
        // The second picture lands exactly on the first: one hole to see.
        ShotsCase{"TwiceInOnePlace", {{640, 360}, {640, 360}}},
        // A press on the hole goes to the hole object, which must still shoot at the pixel
        // pressed, not at a point relative to itself.
        ShotsCase{"OnTheCurrentHole", {{640, 360}, {648, 366}, {633, 350, kRight}}},
        // Presses on the credit line go to its object; the holes' parts outside its box show
        // where they landed.
        ShotsCase{"OnTheCreditLine", {{200, 95}, {447, 60}, {20, 90, kRight}}},
        // Holes cut off by the screen's edges, then one in the middle to show it carries on. A
        // press at (3, 3) puts the hole's top-left corner at (-13, -14): only its lower right
        // 19x18 pixels are on the screen.
        ShotsCase{"TopLeftCorner", {{3, 3}, {640, 360}}},
        ShotsCase{"OtherCornersAndEdges",
                  {{1279, 719}, {0, 719}, {1279, 0}, {640, 0}, {0, 360}, {640, 360}}}),
    test::kCaseName);

// The credit line is drawn over the frozen screen; shots elsewhere must not change how it looks.
// It is drawn again over its own copy in the background after every shot: were its letters
// smoothed, their edges would thicken shot by shot.
TEST(CreditLine, LooksTheSameAfterShotsElsewhere) {
  TestDesktop desktop({});
  RiddledProcess riddled(desktop.Riddled());
  RgbImage frozen;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &frozen));
  for (int x : {300, 600, 900}) {
    ASSERT_TRUE(desktop.Shoot(x, 500));
  }
  const RgbImage shot = desktop.Probe().Screen();
  SaveScreenshot(shot, "after-shots");
  EXPECT_TRUE(SameInside(shot, frozen, kCreditBox));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

// The wheel is not a trigger: the X server reports its turns as presses of buttons 4 to 7, and
// none of them leaves a hole; the next real press still does, and only its own.
TEST(Wheel, TurnsLeaveNoHole) {
  TestDesktop desktop({});
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  for (unsigned button : {4u, 5u, 6u, 7u}) {
    desktop.Probe().Click(300, 400, button);
  }
  ASSERT_TRUE(desktop.Shoot(900, 300)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

// Hundreds of presses in about a second: the program keeps up, drops what it must, keeps its
// memory, and answers the next press and Escape as ever.
TEST(Burst, OfHundredsOfPressesLeavesTheProgramResponsive) {
  TestDesktop desktop({});
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  // One shot first, so that what a shot allocates once (the sound, the first composed
  // picture) is in the baseline.
  ASSERT_TRUE(desktop.Shoot(900, 200));
  const long residentBefore = riddled.ResidentKiB();

  // Only the left part of the screen is shot at, so that the rest can still be checked.
  const PixelRect target{20, 120, 560, 580};
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> x(target.x, target.x + target.width - 1);
  std::uniform_int_distribution<int> y(target.y, target.y + target.height - 1);
  for (int i = 0; i < 300; ++i) {
    desktop.Probe().Click(x(random), y(random), kLeft + static_cast<unsigned>(i % 3));
    std::this_thread::sleep_for(2ms);
  }
  const RgbImage after = desktop.WaitUntilStill();
  ASSERT_TRUE(riddled.Running()) << Describe(riddled);
  SaveScreenshot(after, "after-burst");

  // Holes may be anywhere their presses could put them; everything else is untouched.
  const PixelRect reach{0, target.y - 17, target.x + target.width + 16, target.height + 32};
  RgbImage expected = desktop.Expected();
  bool anyHole = false;
  for (int py = reach.y; py < reach.y + reach.height; ++py) {
    for (int px = reach.x; px < reach.x + reach.width; ++px) {
      anyHole = anyHole || expected.At(px, py) != after.At(px, py);
      expected.Set(px, py, after.At(px, py));
    }
  }
  EXPECT_TRUE(anyHole) << "not one press of the burst was shot";
  EXPECT_TRUE(SameOutside(after, expected));

  // Generous: the point is that the memory does not grow with the shots.
  if (kFreedMemoryReturns) {
    EXPECT_LT(riddled.ResidentKiB(), residentBefore + 30 * 1024);
  }

  desktop.Expected() = after;
  EXPECT_TRUE(desktop.Shoot(1000, 500)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

}  // namespace
}  // namespace riddled::test
