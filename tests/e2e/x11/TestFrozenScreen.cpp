// The frozen screen: what the user sees once the program is up, and Escape giving it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

struct FrozenCase {
  const char* name;
  int width;
  int height;
  WindowManager windowManager;
};

// Names the case in test listings, instead of dumping its bytes.
class FrozenScreen : public ::testing::TestWithParam<FrozenCase> {};

TEST_P(FrozenScreen, LooksExactlyLikeTheDesktopUntilEscape) {
  const FrozenCase& param = GetParam();
  TestDesktop desktop(
      {.width = param.width, .height = param.height, .windowManager = param.windowManager});
  RiddledProcess riddled(desktop.Riddled());

  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  // Every pixel of the desktop in its place, the client window's included: nothing shifted or
  // scaled, no black flash, no hole yet.
  EXPECT_TRUE(SameOutside(shown, desktop.Before()));
  EXPECT_GE(BluePixelsIn(shown), 100);

  PointerImage pointer;
  WaitUntil([&] { return static_cast<bool>(IsGunSight(pointer = desktop.Probe().Pointer())); });
  EXPECT_TRUE(IsGunSight(pointer));

  // No window manager framed, moved or resized it: it is not theirs to manage.
  const std::optional<XWindowId> window = desktop.Probe().ViewableWindowOf(riddled.Pid());
  ASSERT_TRUE(window);
  EXPECT_TRUE(desktop.Probe().IsUnmanaged(*window));

  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  // The desktop comes back as it was, credit box and all.
  EXPECT_TRUE(WaitUntil([&] { return desktop.Probe().Screen() == desktop.Before(); }));
  EXPECT_TRUE(riddled.ProgramStderrLines().empty()) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FrozenScreen,
    ::testing::Values(FrozenCase{"NoWindowManager720p", 1280, 720, WindowManager::Bare},
                      FrozenCase{"NoWindowManager1080p", 1920, 1080, WindowManager::Bare},
                      FrozenCase{"Openbox720p", 1280, 720, WindowManager::Openbox},
                      FrozenCase{"Openbox1080p", 1920, 1080, WindowManager::Openbox},
                      FrozenCase{"Icewm1080p", 1920, 1080, WindowManager::Icewm},
                      FrozenCase{"Xfwm4_1080p", 1920, 1080, WindowManager::Xfwm4}),
    test::kCaseName);

class Depth : public ::testing::TestWithParam<int> {};

// At 16 bits (VNC's usual), 24 and 30 (10-bit displays), the frozen desktop, the holes and the
// credit line are the screen's own pixels, exactly: at 30 bits down to the two lowest bits of
// each channel, which the 8-bit pictures of the screen that the other tests compare leave out.
TEST_P(Depth, FreezesAndShootsPixelForPixel) {
  TestDesktop desktop({.depth = GetParam(), .windowManager = WindowManager::Openbox});
  const ScreenProbe& probe = desktop.Probe();
  RgbImage ownExpected = probe.OwnPixels();
  RiddledProcess riddled(desktop.Riddled());
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  EXPECT_TRUE(SameOutside(shown, desktop.Before()));
  EXPECT_TRUE(SameOutside(probe.OwnPixels(), ownExpected)) << "frozen";
  const auto own = [&](std::uint32_t rgb) { return probe.OwnColour(rgb); };
  for (const auto& [x, y, button] : {std::tuple{300, 400, 1u}, std::tuple{700, 200, 3u}}) {
    ASSERT_TRUE(desktop.Shoot(x, y, button)) << Describe(riddled);
    StampHole(ownExpected, x, y, 1, own);
  }
  const RgbImage ownShot = probe.OwnPixels();
  EXPECT_TRUE(SameOutside(ownShot, ownExpected)) << "shot";
  // Each pixel of the credit line's box is the desktop's or the line's own blue.
  int blue = 0;
  int other = 0;
  for (int y = kCreditBox.y; y < kCreditBox.y + kCreditBox.height; ++y) {
    for (int x = kCreditBox.x; x < kCreditBox.x + kCreditBox.width; ++x) {
      const bool isBlue = ownShot.At(x, y) == own(0x0000ff);
      blue += isBlue;
      other += !isBlue && ownShot.At(x, y) != ownExpected.At(x, y);
    }
  }
  EXPECT_GE(blue, 100);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(riddled.ProgramStderrLines().empty()) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(Bits, Depth, ::testing::Values(16, 24, 30),
                         [](const auto& test) { return std::to_string(test.param); });

struct ChordCase {
  const char* name;
  std::vector<std::string> keys;
};

class EscapeChord : public ::testing::TestWithParam<ChordCase> {};

// Escape ends the program whatever modifier is held with it.
TEST_P(EscapeChord, EndsTheProgram) {
  TestDesktop desktop({});
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled, GetParam().keys), 0) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(
    Chords, EscapeChord,
    ::testing::Values(ChordCase{"Plain", {"Escape"}}, ChordCase{"Shift", {"Shift_L", "Escape"}},
                      ChordCase{"Control", {"Control_L", "Escape"}},
                      ChordCase{"Alt", {"Alt_L", "Escape"}},
                      ChordCase{"ShiftControl", {"Shift_R", "Control_R", "Escape"}}),
    test::kCaseName);

// Other keys, the usual ways out of a program included, leave the screen frozen and untouched.
TEST(OtherKeys, LeaveTheScreenFrozen) {
  TestDesktop desktop({});
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
           {"q"}, {"Return"}, {"space"}, {"F4"}, {"Alt_L", "F4"}, {"Control_L", "c"}}) {
    desktop.Probe().PressKeys(keys);
  }
  // Escape after them still ends the program, so they were all read by then.
  const RgbImage still = desktop.WaitUntilStill();
  EXPECT_TRUE(riddled.Running()) << Describe(riddled);
  EXPECT_TRUE(SameOutside(still, desktop.Before()));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

}  // namespace
}  // namespace riddled::test
