// Start-up failures: with no display or an unreadable screen the program says so in one line
// and ends before it covers anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

// A display number with no server: no socket and no lock file for it.
std::string DisplayWithNothingThere() {
  for (int number = 99;; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
        !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
      return ":" + n;
    }
  }
}

::testing::AssertionResult OneLineAboutIt(const RiddledProcess& riddled) {
  const std::vector<std::string> lines = riddled.ProgramStderrLines();
  if (lines.size() != 1 || !lines[0].starts_with("riddled: ")) {
    return ::testing::AssertionFailure() << "expected one line starting \"riddled: \"\n"
                                         << Describe(riddled);
  }
  return ::testing::AssertionSuccess();
}

struct NoDisplayCase {
  const char* name;
  bool setDisplay;
};

// Names the case in test listings, instead of dumping its bytes.
class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, ExitsWithOneLine) {
  RiddledOptions options;
  if (GetParam().setDisplay) {
    options.display = DisplayWithNothingThere();
  }
  RiddledProcess riddled(options);
  const std::optional<int> code = riddled.WaitForExit(10s);
  ASSERT_TRUE(code) << "riddled was still running\n" << Describe(riddled);
  EXPECT_NE(*code, 0);
  EXPECT_TRUE(OneLineAboutIt(riddled));
  // The line must be about the display, not about some later step that failed for want of it.
  const std::vector<std::string> lines = riddled.ProgramStderrLines();
  EXPECT_TRUE(!lines.empty() && lines[0].find("display") != std::string::npos) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         ::testing::Values(NoDisplayCase{"Unset", false},
                                           NoDisplayCase{"NothingThere", true}),
                         test::kCaseName);

struct UnreadableCase {
  const char* name;
  XServerOptions server;
  std::vector<std::pair<std::string, std::string>> environment;
};

class UnreadableScreen : public ::testing::TestWithParam<UnreadableCase> {};

// The program must not show a black or garbled picture the user cannot see through.
TEST_P(UnreadableScreen, ExitsWithOneLineAndNeverMapsItsWindow) {
  TestDesktop desktop(GetParam().server, /*paint=*/false);
  desktop.Probe().WatchForMaps();
  RiddledOptions options = desktop.Riddled();
  options.environment = GetParam().environment;
  RiddledProcess riddled(options);
  const std::optional<int> code = riddled.WaitForExit(10s);
  ASSERT_TRUE(code) << "riddled was still running\n" << Describe(riddled);
  EXPECT_NE(*code, 0);
  EXPECT_TRUE(OneLineAboutIt(riddled));
  EXPECT_FALSE(desktop.Probe().SawAMap()) << "a window was shown";
  // A depth it cannot show is named, so the user knows what to change.
  const int depth = GetParam().server.depth;
  if (depth != 24) {
    const std::vector<std::string> lines = riddled.ProgramStderrLines();
    EXPECT_TRUE(!lines.empty() &&
                lines[0].find("depth (" + std::to_string(depth) + " bits)") != std::string::npos)
        << Describe(riddled);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, UnreadableScreen,
                         ::testing::Values(
                             // XWayland gives X programs an all-black root. No compositor answers
                             // at WAYLAND_DISPLAY, so the program ends up on the X server, as on a
                             // desktop where Wayland is not usable.
                             UnreadableCase{"BlackUnderWayland",
                                            {.blackRoot = true},
                                            {{"WAYLAND_DISPLAY", "wayland-test"}}},
                             // Depths the window cannot draw in pixel for pixel: a palette, and
                             // 5 bits to each channel.
                             UnreadableCase{"EightBitColour", {.depth = 8}, {}},
                             UnreadableCase{"FifteenBitColour", {.depth = 15}, {}}),
                         test::kCaseName);

// Without Wayland a black desktop is just a black desktop, and is frozen like any other.
TEST(BlackDesktop, WithoutWaylandIsFrozenAsItIs) {
  TestDesktop desktop({.blackRoot = true}, /*paint=*/false);
  RiddledProcess riddled(desktop.Riddled());
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  EXPECT_TRUE(SameOutside(shown, desktop.Before()));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

}  // namespace
}  // namespace riddled::test
