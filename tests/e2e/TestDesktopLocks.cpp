// A desktop's own idle lock on X11 succeeds at its timeout while the picture is shown: KDE's
// screen locker, which grabs once, about 30 ms after it says AboutToLock, and never tries again.
#include <gtest/gtest.h>

#include <fstream>

#include "OtherClient.h"
#include "Polling.h"
#include "PrivateBus.h"
#include "TestDesktop.h"

namespace riddled::e2e {
namespace {

// What `dbus-send --print-reply` prints for a call, or empty when it fails.
std::string Ask(const PrivateBus& bus, const std::vector<std::string>& call) {
  TempDir output("riddled-e2e-ask");
  ChildOptions options;
  options.argv = {"dbus-send", "--bus=" + bus.Address(), "--print-reply"};
  options.argv.insert(options.argv.end(), call.begin(), call.end());
  options.environment = {"PATH=/usr/bin:/bin"};
  options.stdoutFile = output / "reply";
  ChildProcess ask(options);
  if (ask.WaitForExit(10s) != 0) {
    return "";
  }
  std::ifstream reply(output / "reply");
  return std::string((std::istreambuf_iterator<char>(reply)), std::istreambuf_iterator<char>());
}

bool ScreenSaverActive(const PrivateBus& bus) {
  return Ask(bus, {"--dest=org.freedesktop.ScreenSaver", "/ScreenSaver",
                   "org.freedesktop.ScreenSaver.GetActive"})
             .find("boolean true") != std::string::npos;
}

TEST(DesktopIdleLock, KdeLocksAtItsTimeoutWhileTheProgramIsUp) {
  if (!std::filesystem::exists("/usr/bin/ksmserver")) {
    GTEST_SKIP() << "ksmserver is not installed (plasma-workspace, scripts/packages/test.txt)";
  }
  TestDesktop desktop({});
  PrivateBus session;
  // Plasma's session manager with its screen locker, set to lock after one minute idle (the
  // least it takes), on a bus and in a home of its own.
  TempDir home("riddled-e2e-kde");
  std::filesystem::create_directories(home / ".config");
  std::ofstream(home / ".config" / "kscreenlockerrc")
      << "[Daemon]\nAutolock=true\nTimeout=1\nLockGrace=0\n";
  const std::filesystem::path runtime = home / "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  ChildOptions ksmserver;
  ksmserver.argv = {"ksmserver"};
  ksmserver.environment = {"PATH=/usr/bin:/bin",
                           "DISPLAY=" + desktop.Server().DisplayName(),
                           "HOME=" + home.Path().string(),
                           "XDG_CONFIG_HOME=" + (home / ".config").string(),
                           "XDG_RUNTIME_DIR=" + runtime.string(),
                           "DBUS_SESSION_BUS_ADDRESS=" + session.Address(),
                           "QT_QPA_PLATFORM=xcb",
                           "XDG_CURRENT_DESKTOP=KDE",
                           "XDG_SESSION_TYPE=x11"};
  ksmserver.stderrFile = home / "ksmserver.log";
  ChildProcess plasma(ksmserver);
  ASSERT_TRUE(WaitUntil([&] {
    return Ask(session, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.ScreenSaver"})
               .find("boolean true") != std::string::npos;
  })) << "ksmserver's screen saver never came up";
  // The idle time counts from now.
  desktop.Probe().MovePointer(10, 10);
  RiddledProcess riddled([&] {
    RiddledOptions options = desktop.Riddled();
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", session.Address()}};
    return options;
  }());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  EXPECT_FALSE(ScreenSaverActive(session));
  EXPECT_EQ(riddled.WaitForExit(90s), 0) << Describe(riddled);
  EXPECT_TRUE(WaitUntil([&] { return ScreenSaverActive(session); })) << "the session is not locked";
  OtherClient other(desktop.Server().DisplayName());
  EXPECT_TRUE(other.KeyboardHeldElsewhere()) << "the locker does not hold the keyboard";
}

}  // namespace
}  // namespace riddled::e2e
