// The session's own lock, announced on D-Bus by the desktop or by logind, ends the program as
// Escape does before the locker grabs; what announces no lock changes nothing.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/support/NamedCase.h"
#include "tests/support/OtherClient.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

enum class Bus { Session, System };

struct Signal {
  Bus bus;
  const char* path;
  const char* name;                    // interface.member
  std::vector<std::string> arguments;  // as dbus-send takes them
};

// Sends the signal as any program on the bus may.
void Send(const PrivateBus& bus, const Signal& signal) {
  ChildOptions options;
  options.argv = {"dbus-send", "--bus=" + bus.Address(), "--type=signal", signal.path, signal.name};
  options.argv.insert(options.argv.end(), signal.arguments.begin(), signal.arguments.end());
  options.environment = {"PATH=/usr/bin:/bin"};
  ChildProcess send(options);
  ASSERT_EQ(send.WaitForExit(10s), 0) << "dbus-send " << signal.name;
}

// One of each bus, and the program on this desktop with them.
class SessionBuses {
 public:
  const PrivateBus& On(Bus bus) const { return bus == Bus::Session ? session_ : system_; }
  RiddledOptions Riddled(const TestDesktop& desktop) const {
    RiddledOptions options = desktop.Riddled();
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", session_.Address()},
                           {"DBUS_SYSTEM_BUS_ADDRESS", system_.Address()}};
    return options;
  }

 private:
  PrivateBus session_;
  PrivateBus system_;
};

// Sends the signal every 200 ms until the program ends, for the few milliseconds its watch may
// take to join the bus; false if it never does.
bool EndsOn(RiddledProcess& riddled, const SessionBuses& buses, const Signal& signal) {
  return WaitUntil(
      [&] {
        Send(buses.On(signal.bus), signal);
        // Not WaitForExit, which kills a program still running when the wait is over: ending
        // may itself take longer than the wait (the leak check at exit, under the sanitizers).
        return WaitUntil([&] { return !riddled.Running(); }, 200ms, 5ms);
      },
      kPatience, 0ms);
}

struct LockCase {
  const char* name;
  Signal signal;
};

class AnnouncedLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(AnnouncedLock, EndsTheProgramAsEscapeDoes) {
  TestDesktop desktop({});
  SessionBuses buses;
  RiddledProcess riddled(buses.Riddled(desktop));
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  ASSERT_TRUE(EndsOn(riddled, buses, GetParam().signal)) << "riddled is still up";
  EXPECT_EQ(riddled.WaitForExit(0ms), 0) << Describe(riddled);
  EXPECT_EQ(riddled.ProgramStderrLines(), std::vector<std::string>{});
  // The grabs went with it: the desktop's locker takes them.
  OtherClient locker(desktop.Server().DisplayName());
  EXPECT_TRUE(locker.GrabInput());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, AnnouncedLock,
    ::testing::Values(
        LockCase{"kde_about_to_lock",
                 {Bus::Session, "/ScreenSaver", "org.kde.screensaver.AboutToLock", {}}},
        // GNOME's and MATE's session managers: the session went idle.
        LockCase{"session_idle",
                 {Bus::Session,
                  "/org/gnome/SessionManager/Presence",
                  "org.gnome.SessionManager.Presence.StatusChanged",
                  {"uint32:3"}}},
        LockCase{"freedesktop_saver_active",
                 {Bus::Session,
                  "/org/freedesktop/ScreenSaver",
                  "org.freedesktop.ScreenSaver.ActiveChanged",
                  {"boolean:true"}}},
        LockCase{"gnome_saver_active",
                 {Bus::Session,
                  "/org/gnome/ScreenSaver",
                  "org.gnome.ScreenSaver.ActiveChanged",
                  {"boolean:true"}}},
        LockCase{"mate_saver_active",
                 {Bus::Session,
                  "/org/mate/ScreenSaver",
                  "org.mate.ScreenSaver.ActiveChanged",
                  {"boolean:true"}}},
        // `loginctl lock-session`, and a lid closed or a suspend asked for.
        LockCase{"logind_lock",
                 {Bus::System,
                  "/org/freedesktop/login1/session/_32",
                  "org.freedesktop.login1.Session.Lock",
                  {}}},
        LockCase{"logind_sleep",
                 {Bus::System,
                  "/org/freedesktop/login1",
                  "org.freedesktop.login1.Manager.PrepareForSleep",
                  {"boolean:true"}}}),
    test::kCaseName);

class UnannouncedLock : public ::testing::TestWithParam<LockCase> {};

// Signals of the same names that say something else: the program stays, holding the screen,
// until the lock itself is announced on the same bus.
TEST_P(UnannouncedLock, ChangesNothing) {
  TestDesktop desktop({});
  SessionBuses buses;
  RiddledProcess riddled(buses.Riddled(desktop));
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  for (int times = 0; times < 5; ++times) {
    Send(buses.On(GetParam().signal.bus), GetParam().signal);
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(riddled.Running()) << Describe(riddled);
  OtherClient other(desktop.Server().DisplayName());
  EXPECT_TRUE(other.KeyboardHeldElsewhere());
  const Signal lock =
      GetParam().signal.bus == Bus::Session
          ? Signal{Bus::Session, "/ScreenSaver", "org.kde.screensaver.AboutToLock", {}}
          : Signal{Bus::System,
                   "/org/freedesktop/login1/session/_32",
                   "org.freedesktop.login1.Session.Lock",
                   {}};
  ASSERT_TRUE(EndsOn(riddled, buses, lock)) << "riddled is still up";
  EXPECT_EQ(riddled.WaitForExit(0ms), 0) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, UnannouncedLock,
    ::testing::Values(LockCase{"session_busy",
                               {Bus::Session,
                                "/org/gnome/SessionManager/Presence",
                                "org.gnome.SessionManager.Presence.StatusChanged",
                                {"uint32:2"}}},
                      LockCase{"saver_inactive",
                               {Bus::Session,
                                "/org/freedesktop/ScreenSaver",
                                "org.freedesktop.ScreenSaver.ActiveChanged",
                                {"boolean:false"}}},
                      LockCase{"logind_awake",
                               {Bus::System,
                                "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager.PrepareForSleep",
                                {"boolean:false"}}}),
    test::kCaseName);

// Mutter's idle monitor, as much of it as an idle watch needs: AddIdleWatch is answered with a
// watch number, and the test fires it.
class FakeIdleMonitor {
 public:
  static constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";
  static constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
  static constexpr dbus_uint32_t kWatch = 7;

  explicit FakeIdleMonitor(const PrivateBus& bus) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(bus.Address().c_str(), &error);
    if (!connection_ || !dbus_bus_register(connection_, &error) ||
        dbus_bus_request_name(connection_, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      const std::string why = error.message ? error.message : "no connection";
      dbus_error_free(&error);
      throw std::runtime_error("FakeIdleMonitor: " + why);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeIdleMonitor() {
    stop_ = true;
    thread_.join();
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }
  FakeIdleMonitor(const FakeIdleMonitor&) = delete;
  FakeIdleMonitor& operator=(const FakeIdleMonitor&) = delete;

  // The interval the last watch was asked for, in milliseconds; 0 before one was.
  dbus_uint64_t Interval() const { return interval_; }
  // Fires the watch, to the client that asked for it alone, as Mutter does.
  void Fire() { fire_ = true; }

 private:
  void Run() {
    std::string watcher;
    while (!stop_) {
      dbus_connection_read_write(connection_, 50);
      while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        if (dbus_message_is_method_call(message, kName, "AddIdleWatch")) {
          dbus_uint64_t interval = 0;
          dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &interval, DBUS_TYPE_INVALID);
          watcher = dbus_message_get_sender(message);
          if (!dbus_message_get_no_reply(message)) {
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &kWatch, DBUS_TYPE_INVALID);
            dbus_connection_send(connection_, reply, nullptr);
            dbus_message_unref(reply);
          }
          interval_ = interval;
        }
        dbus_message_unref(message);
      }
      if (fire_.exchange(false) && !watcher.empty()) {
        DBusMessage* fired = dbus_message_new_signal(kPath, kName, "WatchFired");
        dbus_message_set_destination(fired, watcher.c_str());
        dbus_message_append_args(fired, DBUS_TYPE_UINT32, &kWatch, DBUS_TYPE_INVALID);
        dbus_connection_send(connection_, fired, nullptr);
        dbus_message_unref(fired);
      }
      dbus_connection_flush(connection_);
    }
  }

  DBusConnection* connection_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<bool> fire_{false};
  std::atomic<dbus_uint64_t> interval_{0};
  std::thread thread_;
};

// GNOME's shell takes the keyboard in the very millisecond the idle delay has passed: the program
// asks Mutter for an idle watch of its own a second short of it, and ends when it fires.
TEST(GnomeIdle, AWatchOfItsOwnASecondBeforeTheDelayEndsTheProgram) {
  TestDesktop desktop({});
  SessionBuses buses;
  FakeIdleMonitor monitor(buses.On(Bus::Session));
  TempDir config("riddled-e2e-gsettings");
  std::filesystem::create_directories(config / "glib-2.0" / "settings");
  std::ofstream(config / "glib-2.0" / "settings" / "keyfile")
      << "[org/gnome/desktop/session]\nidle-delay=uint32 5\n";
  RiddledOptions options = buses.Riddled(desktop);
  options.environment.push_back({"GSETTINGS_BACKEND", "keyfile"});
  options.environment.push_back({"XDG_CONFIG_HOME", config.Path().string()});
  RiddledProcess riddled(options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  ASSERT_TRUE(WaitUntil([&] { return monitor.Interval() != 0; })) << "no idle watch was asked for";
  EXPECT_EQ(monitor.Interval(), 4000u);
  EXPECT_TRUE(riddled.Running());
  monitor.Fire();
  EXPECT_EQ(riddled.WaitForExit(10s), 0) << Describe(riddled);
  EXPECT_EQ(riddled.ProgramStderrLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace riddled::test
