// Several monitors: every one of them frozen and shootable, and the credit line where a monitor
// shows it.
#include <gtest/gtest.h>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

// One wide screen split into two monitors side by side, as `xrandr --setmonitor` makes them and
// SDL does not see, with a window manager that places windows per monitor.
TEST(TwoMonitors, AreBothFrozenAndShootable) {
  TestDesktop desktop({.width = 3840,
                       .height = 1080,
                       .windowManager = WindowManager::Openbox,
                       .monitors = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}});
  RiddledProcess riddled(desktop.Riddled());
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  EXPECT_TRUE(SameOutside(shown, desktop.Before()));
  ASSERT_TRUE(desktop.Shoot(700, 500)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(2900, 700, 3)) << Describe(riddled);
  // Across the seam, half a hole on each.
  ASSERT_TRUE(desktop.Shoot(1920, 300)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

struct CreditCase {
  const char* name;
  int width;
  int height;
  std::vector<PixelRect> monitors;
  PixelRect credit;
};

class CreditLine : public ::testing::TestWithParam<CreditCase> {};

// Monitors of different sizes leave parts of the screen that none shows: the credit line goes
// where the user sees it, at its usual place on the nearest monitor.
TEST_P(CreditLine, ShowsOnAMonitor) {
  const CreditCase& param = GetParam();
  TestDesktop desktop({.width = param.width, .height = param.height, .monitors = param.monitors});
  RiddledProcess riddled(desktop.Riddled());
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown, param.credit));
  EXPECT_TRUE(SameOutside(shown, desktop.Before(), param.credit));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CreditLine,
    ::testing::Values(
        // The left monitor's top edge is lower than the right one's: the window's corner is in
        // the dead area above it, and the credit moves down onto it.
        CreditCase{"LowerLeftMonitor",
                   3200,
                   1080,
                   {{0, 360, 1280, 720}, {1280, 0, 1920, 1080}},
                   {16, 376, 433, 81}},
        // Nothing shows the window's left part at the top: the right monitor is the nearer.
        CreditCase{"RightMonitorNearer",
                   2400,
                   1400,
                   {{0, 1000, 400, 400}, {400, 0, 2000, 1400}},
                   {416, 16, 433, 81}},
        // Where a monitor shows the corner, the credit stays there.
        CreditCase{
            "CornerShown", 3200, 1080, {{0, 0, 1280, 720}, {1280, 0, 1920, 1080}}, kCreditBox}),
    test::kCaseName);

}  // namespace
}  // namespace riddled::test
