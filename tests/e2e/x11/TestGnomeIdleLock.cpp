// GNOME's own idle lock on X11 succeeds at its delay while the picture is shown: gnome-shell and
// gnome-session on a private session bus, with the display manager the shell asks on a private
// system bus.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/BusService.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/Files.h"
#include "tests/support/OtherClient.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

constexpr const char* kSessionManager = "/usr/libexec/gnome-session-binary";
// Seconds without input before the session locks: the program is up well before its own watch,
// a second short of it, fires.
constexpr int kIdleDelay = 6;
// gnome-shell builds its lock screen only on a machine that runs logind, which it tells by this
// folder.
constexpr const char* kSeats = "/run/systemd/seats";

// The shell, in a mount namespace of its own where the machine has no kSeats: one in which /run
// is a tmpfs that holds it.
std::vector<std::string> ShellCommand() {
  if (std::filesystem::exists(kSeats)) {
    return {"gnome-shell", "--x11", "--replace"};
  }
  return {"unshare",
          "--mount",
          "--propagation",
          "private",
          "sh",
          "-c",
          std::string("mount -t tmpfs tmpfs /run && mkdir -p ") + kSeats +
              " && exec gnome-shell --x11 --replace"};
}

// The shell's screen shield, which it makes only where it can lock; org.gnome.ScreenSaver is a
// service started on demand that passes its calls on to it.
constexpr const char* kScreenShield = "org.gnome.Shell.ScreenShield";

bool Locked(const PrivateBus& session) {
  return session
             .Ask({std::string("--dest=") + kScreenShield, "/org/gnome/ScreenSaver",
                   "org.gnome.ScreenSaver.GetActive"})
             .find("boolean true") != std::string::npos;
}

// Whether gnome-session has said that the session is idle (presence 3): the shell grabs for its
// lock in that same millisecond.
bool Idle(const PrivateBus& session) {
  return session
             .Ask({"--dest=org.gnome.SessionManager", "/org/gnome/SessionManager/Presence",
                   "org.freedesktop.DBus.Properties.Get",
                   "string:org.gnome.SessionManager.Presence", "string:status"})
             .find("uint32 3") != std::string::npos;
}

TEST(GnomeIdleLock, LocksAtItsDelayWhileTheProgramIsUp) {
  if (!FindProgram("gnome-shell").is_absolute() || !std::filesystem::exists(kSessionManager)) {
    GTEST_SKIP() << "gnome-shell and gnome-session-bin are not installed "
                    "(scripts/packages/test.txt)";
  }
  if (!std::filesystem::exists(kSeats) && geteuid() != 0) {
    GTEST_SKIP() << "gnome-shell locks only where " << kSeats
                 << " exists, and only root can make it in a mount namespace of its own";
  }
  TestDesktop desktop({});
  PrivateBus session;
  PrivateBus system;
  // GDM, as far as the shell asks: a display manager whose version can lock the screen.
  BusService displayManager(system, "org.gnome.DisplayManager", [](DBusMessage* call) {
    return dbus_message_is_method_call(call, DBUS_INTERFACE_PROPERTIES, "Get")
               ? StringPropertyReply(call, "43.0")
               : nullptr;
  });
  DesktopSession files(desktop.Server().DisplayName(), session);
  files.WriteConfig("glib-2.0/settings/keyfile",
                    "[org/gnome/desktop/session]\nidle-delay=uint32 " + std::to_string(kIdleDelay) +
                        "\n[org/gnome/desktop/screensaver]\nlock-enabled=true\n"
                        "lock-delay=uint32 0\n"
                        // The shield's fade then takes a millisecond, not ten seconds.
                        "[org/gnome/desktop/interface]\nenable-animations=false\n");
  const std::filesystem::path sessions = files.Home() / "share" / "gnome-session" / "sessions";
  std::filesystem::create_directories(sessions);
  // A session of the shell alone, which it joins by itself.
  std::ofstream(sessions / "riddled-test.session")
      << "[GNOME Session]\nName=riddled-test\nRequiredComponents=\n";
  const std::vector<std::string> environment =
      files.Environment({"DBUS_SYSTEM_BUS_ADDRESS=" + system.Address(), "GSETTINGS_BACKEND=keyfile",
                         "XDG_CURRENT_DESKTOP=GNOME",
                         "XDG_DATA_DIRS=" + (files.Home() / "share").string() + ":/usr/share",
                         // No autostart folder: the settings daemons and the sound server stay out.
                         "XDG_CONFIG_DIRS=" + (files.Home() / "xdg").string(),
                         "LIBGL_ALWAYS_SOFTWARE=1", "NO_AT_BRIDGE=1"});
  ChildOptions shellOptions;
  shellOptions.argv = ShellCommand();
  shellOptions.environment = environment;
  shellOptions.stderrFile = files.Home() / "shell.log";
  ChildProcess shell(shellOptions);
  ASSERT_TRUE(WaitUntil([&] { return session.Owned(kScreenShield); }, 30s))
      << "gnome-shell has no lock screen:\n"
      << ReadText(files.Home() / "shell.log");
  ChildOptions managerOptions;
  managerOptions.argv = {kSessionManager, "--builtin", "--session=riddled-test"};
  managerOptions.environment = environment;
  managerOptions.stderrFile = files.Home() / "session.log";
  ChildProcess sessionManager(managerOptions);
  if (!WaitUntil([&] { return session.Owned("org.gnome.SessionManager"); }, 30s)) {
    const std::string log = ReadText(files.Home() / "session.log");
    // GNOME 48's gnome-session starts a session only as systemd's user units, and this test's
    // private session has no user manager to start them.
    if (log.find("Unknown option --builtin") != std::string::npos) {
      GTEST_SKIP() << "this gnome-session starts sessions only through systemd's user manager "
                      "(it has no --builtin), which a private test session does not have";
    }
    FAIL() << "gnome-session did not start:\n" << log;
  }
  // The shell starts in its overview, which holds the keyboard until an Escape closes it.
  OtherClient other(desktop.Server().DisplayName());
  ASSERT_TRUE(WaitUntil([&] { return other.KeyboardHeldElsewhere(); }, 30s))
      << "gnome-shell's overview never opened";
  const bool closed = WaitUntil(
      [&] {
        desktop.Probe().PressKeys({"Escape"});
        return WaitUntil([&] { return !other.KeyboardHeldElsewhere(); }, 1s);
      },
      30s, 0ms);
  if (!closed) {
    SaveScreenshot(desktop.Probe().Screen(), "overview");
  }
  ASSERT_TRUE(closed) << "gnome-shell's overview did not close:\n"
                      << ReadText(files.Home() / "session.log");
  RiddledOptions options = desktop.Riddled();
  options.environment = {{"DBUS_SESSION_BUS_ADDRESS", session.Address()},
                         {"DBUS_SYSTEM_BUS_ADDRESS", system.Address()},
                         {"GSETTINGS_BACKEND", "keyfile"},
                         {"XDG_CONFIG_HOME", (files.Home() / ".config").string()}};
  RiddledProcess riddled(options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  // Shooting is input: for as long as it goes on, past the delay, the session stays busy and
  // the program stays up.
  const auto shootingEnds = std::chrono::steady_clock::now() + std::chrono::seconds(kIdleDelay + 1);
  for (int x = 300; std::chrono::steady_clock::now() < shootingEnds; x += 20) {
    desktop.Probe().Click(x, 300, 1);
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_TRUE(riddled.Running()) << "riddled ended while it was being shot at\n"
                                 << Describe(riddled);
  EXPECT_FALSE(Idle(session));
  EXPECT_EQ(riddled.WaitForExit(std::chrono::seconds(kIdleDelay + 10)), 0) << Describe(riddled);
  // Letting go when the session manager says so races the shell's grab.
  EXPECT_FALSE(Idle(session)) << "riddled ended only once the session was idle";
  // GNOME tries once: while another client holds the keyboard it says "Unable to lock" and
  // stays unlocked.
  EXPECT_TRUE(WaitUntil([&] { return Locked(session); }, 15s))
      << "the session is not locked:\n"
      << ReadText(files.Home() / "shell.log");
  EXPECT_TRUE(other.KeyboardHeldElsewhere()) << "the lock screen does not hold the keyboard";
  // Locked while idle, the shield blanks the whole screen; nothing of the frozen picture stays.
  RgbImage screen;
  EXPECT_TRUE(WaitUntil([&] {
    screen = desktop.Probe().Screen();
    return std::all_of(screen.pixels.begin(), screen.pixels.end(),
                       [](std::uint32_t pixel) { return pixel == 0; });
  })) << "the lock screen's black shield does not cover the whole screen";
  SaveScreenshot(screen, "locked");
}

}  // namespace
}  // namespace riddled::test
