// The X server dying under the program: it must end at once, with one line and a plain exit
// status, never hang or dump core.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/RiddledProcess.h"
#include "tests/support/ScreenProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/XServer.h"
#include "tests/survive/SurviveSupport.h"

namespace riddled::test {
namespace {

using test::PrintTo;

struct LostDisplayCase {
  const char* name;
  // Presses sent, without waiting, just before the server dies: zero finds the program idle in
  // its event wait, many find it in the middle of a shot.
  int pressesBeforeDeath;
};

class LostDisplay : public ::testing::TestWithParam<LostDisplayCase> {};

TEST_P(LostDisplay, EndsAtOnceWithOneLine) {
  test::XServer server({.width = 800, .height = 600});
  test::TempDir workingDirectory("riddled-survive-cwd");
  test::RiddledOptions options;
  options.display = server.DisplayName();
  options.workingDirectory = workingDirectory.Path();
  test::RiddledProcess riddled(options);
  {
    // The test's own connection is closed before the server goes, or it would break too.
    test::ScreenProbe probe(server.DisplayName());
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !riddled.Running() || probe.ViewableWindowOf(riddled.Pid()).has_value(); }));
    ASSERT_TRUE(riddled.Running()) << "riddled ended before the server died";
    // Long enough for the start-up to finish and the program to sit in its event wait.
    std::this_thread::sleep_for(300ms);
    for (int press = 0; press < GetParam().pressesBeforeDeath; ++press) {
      probe.Click(100 + 20 * (press % 30), 200 + 10 * (press / 30), 1);
    }
  }
  server.Kill();

  const std::optional<int> status = riddled.WaitForExit(2s);
  ASSERT_TRUE(status) << "riddled was still running 2 s after the X server died";
  // 1, not 128 + a signal: it ended by itself rather than crashing.
  EXPECT_EQ(*status, 1);
  const std::vector<std::string> lines = riddled.ProgramStderrLines();
  ASSERT_EQ(lines.size(), 1u) << "riddled's stderr had " << lines.size() << " lines";
  EXPECT_EQ(lines[0].rfind("riddled: lost the display: ", 0), 0u) << lines[0];
  for (const auto& entry : std::filesystem::directory_iterator(workingDirectory.Path())) {
    ADD_FAILURE() << "riddled left " << entry.path().filename() << " behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, LostDisplay,
                         ::testing::Values(LostDisplayCase{"Idle", 0},
                                           LostDisplayCase{"WhileShooting", 40}),
                         test::kCaseName);

struct EarlyLossCase {
  const char* name;
  std::chrono::milliseconds after;
};

class EarlyLoss : public ::testing::TestWithParam<EarlyLossCase> {};

// In its first 50 ms the program connects (three connections, on three threads), reads the screen
// and starts SDL; the server going at any point of that is still one line of the program's own,
// never Xlib's "X connection ... broken" nor a crash. bench/early-display-loss runs this by the
// hundred.
TEST_P(EarlyLoss, EndsWithOneLineOfItsOwn) {
  constexpr int kRuns = 3;
  for (int run = 0; run < kRuns; ++run) {
    test::XServer server({.width = 1920, .height = 1080});
    test::RiddledOptions options;
    options.display = server.DisplayName();
    test::RiddledProcess riddled(options);
    std::this_thread::sleep_for(GetParam().after + std::chrono::milliseconds(run * 3));
    server.Kill();
    const std::optional<int> status = riddled.WaitForExit(5s);
    ASSERT_TRUE(status) << "run " << run
                        << ": riddled was still running 5 s after the X server died";
    EXPECT_EQ(*status, 1) << "run " << run << "\n" << test::Describe(riddled);
    const std::vector<std::string> lines = riddled.ProgramStderrLines();
    ASSERT_EQ(lines.size(), 1u) << "run " << run << "\n" << test::Describe(riddled);
    EXPECT_EQ(lines[0].rfind("riddled: ", 0), 0u) << lines[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, EarlyLoss,
    ::testing::Values(EarlyLossCase{"AtOnce", 0ms}, EarlyLossCase{"After5ms", 5ms},
                      EarlyLossCase{"After10ms", 10ms}, EarlyLossCase{"After20ms", 20ms},
                      EarlyLossCase{"After30ms", 30ms}, EarlyLossCase{"After45ms", 45ms}),
    test::kCaseName);

}  // namespace
}  // namespace riddled::test
