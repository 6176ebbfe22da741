// What a run leaves behind on X11: nothing. The files under the session's home and runtime
// folder, /tmp and /dev/shm, and the processes the run started, before and after a run that
// freezes the desktop and ends on Escape and one that fails at start; with a session bus and
// without one, where libdbus would start a bus of its own for SDL (dbus-launch leaves a daemon
// and its files). Run through with-own-tmp, so that /tmp and /dev/shm are the test's alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "tests/support/NoTrace.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestDesktop.h"
#include "tests/survive/SurviveSupport.h"

namespace riddled::test {
namespace {

struct TracedRun {
  const char* name;
  bool sessionBus;
  bool fails;  // a screen the program cannot read: it stops with one line after SDL's start
};

TEST(NoTrace, NoRunLeavesAFileOrAProcessBehind) {
  if (std::string_view(std::getenv("RIDDLED_OWN_TMP") ? std::getenv("RIDDLED_OWN_TMP") : "") !=
      "done") {
    GTEST_SKIP() << "run through tests/support/with-own-tmp";
  }
  // The fault this guards against needs dbus-launch, which libdbus runs when there is no bus.
  ASSERT_TRUE(Installed("dbus-launch")) << "dbus-launch is not installed (scripts/packages)";
  const TracedRun runs[] = {
      {"frozen and ended, with a session bus", true, false},
      {"frozen and ended, without a session bus", false, false},
      {"failing at start, with a session bus", true, true},
      {"failing at start, without a session bus", false, true},
  };
  for (const TracedRun& run : runs) {
    SCOPED_TRACE(run.name);
    test::TempDir home("riddled-notrace-home");
    test::TempDir runtime("riddled-notrace-runtime");
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
    std::optional<test::PrivateBus> bus;
    if (run.sessionBus) bus.emplace();
    test::TestDesktop desktop(run.fails ? test::XServerOptions{.depth = 8} : test::XServerOptions{},
                              /*paint=*/!run.fails);
    const std::string mark = test::NewRunMark();
    test::RiddledOptions options = desktop.Riddled();
    options.environment = {{"HOME", home.Path().string()},
                           {"XDG_RUNTIME_DIR", runtime.Path().string()},
                           {mark.substr(0, mark.find('=')), mark.substr(mark.find('=') + 1)}};
    if (bus) options.environment.push_back({"DBUS_SESSION_BUS_ADDRESS", bus->Address()});
    const auto places = test::TracePlaces(home.Path(), runtime.Path());
    const test::TraceSnapshot before = test::TraceSnapshot::Take(places, mark);

    test::RiddledProcess riddled(options);
    if (run.fails) {
      EXPECT_EQ(riddled.WaitForExit(10s), 1) << test::Describe(riddled);
    } else {
      ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
      ASSERT_TRUE(desktop.Shoot(600, 450)) << test::Describe(riddled);
      EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << test::Describe(riddled);
    }
    // A daemon started on the program's behalf would still be there a moment later.
    std::this_thread::sleep_for(500ms);
    // The harness keeps the program's output in a folder of its own.
    const std::string output = "file " + riddled.FilesFolder().string();
    for (const std::string& left : before.NewIn(test::TraceSnapshot::Take(places, mark))) {
      if (!left.starts_with(output)) ADD_FAILURE() << "the run left " << left;
    }
  }
}

}  // namespace
}  // namespace riddled::test
