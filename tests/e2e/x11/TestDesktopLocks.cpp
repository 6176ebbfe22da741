// A desktop's own idle lock on X11 succeeds at its timeout while the picture is shown: KDE's and
// MATE's, each on a private bus.
#include <gtest/gtest.h>

#include "tests/support/DesktopSession.h"
#include "tests/support/Files.h"
#include "tests/support/NamedCase.h"
#include "tests/support/OtherClient.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

// A desktop's session manager with its screen locker, set to lock after one minute idle (the
// least either takes), and how it says that it has locked.
struct DesktopCase {
  const char* name;
  const char* program;  // the session manager, which starts the locker
  std::vector<std::string> environment;
  const char* settingsFile;  // in XDG_CONFIG_HOME
  const char* settings;
  // The screen saver's service, object and GetActive method.
  const char* saver;
  const char* saverPath;
  const char* getActive;
};

bool ScreenSaverActive(const PrivateBus& bus, const DesktopCase& desktop) {
  return bus.Ask({std::string("--dest=") + desktop.saver, desktop.saverPath, desktop.getActive})
             .find("boolean true") != std::string::npos;
}

class DesktopIdleLock : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopIdleLock, LocksAtItsTimeoutWhileTheProgramIsUp) {
  const DesktopCase& kind = GetParam();
  if (!FindProgram(kind.program).is_absolute()) {
    GTEST_SKIP() << kind.program << " is not installed (scripts/packages/test.txt)";
  }
  TestDesktop desktop({});
  PrivateBus session;
  DesktopSession files(desktop.Server().DisplayName(), session);
  files.WriteConfig(kind.settingsFile, kind.settings);
  ChildOptions manager;
  manager.argv = {kind.program};
  manager.environment = files.Environment(kind.environment);
  manager.stderrFile = files.Home() / "session.log";
  ChildProcess sessionManager(manager);
  ASSERT_TRUE(WaitUntil([&] { return session.Owned(kind.saver); }))
      << "the screen saver never came up";
  // The idle time counts from now.
  desktop.Probe().MovePointer(10, 10);
  RiddledOptions options = desktop.Riddled();
  options.environment = {{"DBUS_SESSION_BUS_ADDRESS", session.Address()}};
  RiddledProcess riddled(options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  EXPECT_FALSE(ScreenSaverActive(session, kind));
  EXPECT_EQ(riddled.WaitForExit(90s), 0) << Describe(riddled);
  // MATE's locker fades the screen for a few seconds before it takes the keyboard.
  EXPECT_TRUE(WaitUntil([&] { return ScreenSaverActive(session, kind); }, 30s))
      << "the session is not locked";
  OtherClient other(desktop.Server().DisplayName());
  EXPECT_TRUE(other.KeyboardHeldElsewhere()) << "the locker does not hold the keyboard";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopIdleLock,
    ::testing::Values(
        // Plasma's ksmserver runs the screen locker itself; it grabs about 30 ms after
        // AboutToLock, and never tries again.
        DesktopCase{"kde",
                    "ksmserver",
                    {"QT_QPA_PLATFORM=xcb", "XDG_CURRENT_DESKTOP=KDE"},
                    "kscreenlockerrc",
                    "[Daemon]\nAutolock=true\nTimeout=1\nLockGrace=0\n",
                    "org.freedesktop.ScreenSaver",
                    "/ScreenSaver",
                    "org.freedesktop.ScreenSaver.GetActive"},
        // mate-session, with no components of its own, starts mate-screensaver from the
        // autostart folder; it locks once the session is idle, trying again every second.
        DesktopCase{"mate",
                    "mate-session",
                    {"GSETTINGS_BACKEND=keyfile", "XDG_CURRENT_DESKTOP=MATE"},
                    "glib-2.0/settings/keyfile",
                    "[org/mate/desktop/session]\nrequired-components-list=@as []\nidle-delay=1\n"
                    "[org/mate/screensaver]\nlock-enabled=true\nidle-activation-enabled=true\n"
                    "lock-delay=0\n",
                    "org.mate.ScreenSaver",
                    "/org/mate/ScreenSaver",
                    "org.mate.ScreenSaver.GetActive"}),
    test::kCaseName);

}  // namespace
}  // namespace riddled::test
