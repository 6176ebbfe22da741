// The watch of the session's lock: the signals that announce it, on the session and system buses.
#include "platform/portal/SessionLockWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/portal/BusConnection.h"
#include "platform/portal/GnomeIdleDelay.h"
#include "platform/portal/SessionBus.h"

namespace riddled::platform::portal {

namespace {

// How long a bus has to accept the connection: the watch is up to a second late then, no more.
constexpr auto kConnectWithin = std::chrono::milliseconds(1000);
// How long before GNOME's idle delay the program lets go: its shell grabs the moment the delay
// has passed.
constexpr auto kBeforeGnomeIdle = std::chrono::milliseconds(1000);

constexpr const char* kIdleMonitor = "org.gnome.Mutter.IdleMonitor";

// What a signal says when it announces the lock: nothing more, or a first argument of this value.
enum class Says { Nothing, Idle, True };

struct Announcement {
  const char* interface;
  const char* member;
  Says says;
};

// The session manager's presence, 3 when idle (GNOME's and MATE's session managers both keep
// the name).
constexpr unsigned kPresenceIdle = 3;

constexpr std::array kSessionAnnouncements{
    Announcement{"org.kde.screensaver", "AboutToLock", Says::Nothing},
    Announcement{kIdleMonitor, "WatchFired", Says::Nothing},
    Announcement{"org.gnome.SessionManager.Presence", "StatusChanged", Says::Idle},
    Announcement{"org.freedesktop.ScreenSaver", "ActiveChanged", Says::True},
    Announcement{"org.gnome.ScreenSaver", "ActiveChanged", Says::True},
    Announcement{"org.mate.ScreenSaver", "ActiveChanged", Says::True},
};
constexpr std::array kSystemAnnouncements{
    Announcement{"org.freedesktop.login1.Session", "Lock", Says::Nothing},
    Announcement{"org.freedesktop.login1.Manager", "PrepareForSleep", Says::True},
};

bool Announces(DBusMessage* message, const Announcement& announcement) {
  if (!dbus_message_is_signal(message, announcement.interface, announcement.member)) {
    return false;
  }
  DBusMessageIter argument;
  const bool hasArgument = dbus_message_iter_init(message, &argument);
  switch (announcement.says) {
    case Says::Nothing:
      return true;
    case Says::Idle: {
      dbus_uint32_t status = 0;
      if (!hasArgument || dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_UINT32) {
        return false;
      }
      dbus_message_iter_get_basic(&argument, &status);
      return status == kPresenceIdle;
    }
    case Says::True: {
      dbus_bool_t value = FALSE;
      if (!hasArgument || dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_BOOLEAN) {
        return false;
      }
      dbus_message_iter_get_basic(&argument, &value);
      return value != FALSE;
    }
  }
  return false;
}

std::optional<std::string> SystemBusAddress() {
  if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); address && *address) {
    return address;
  }
  const char* socket = "/run/dbus/system_bus_socket";
  struct stat info {};
  if (stat(socket, &info) == 0 && S_ISSOCK(info.st_mode)) {
    return std::string("unix:path=") + socket;
  }
  return std::nullopt;
}

// One bus and the signals on it that announce the lock.
struct Watched {
  ConnectionHandle connection;
  std::span<const Announcement> announcements;
};

std::optional<Watched> Watch(const std::optional<std::string>& address,
                             std::span<const Announcement> announcements) {
  if (!address) {
    return std::nullopt;
  }
  std::string name;
  ConnectionHandle connection;
  try {
    connection = ConnectToBus(*address, Deadline(kConnectWithin), name);
  } catch (const PlatformError&) {
    // No bus that answers: nothing there can announce a lock.
    return std::nullopt;
  }
  for (const Announcement& announcement : announcements) {
    const std::string rule = std::string("type='signal',interface='") + announcement.interface +
                             "',member='" + announcement.member + "'";
    // Without an error to fill in, the rule is sent without waiting for the bus's answer.
    dbus_bus_add_match(connection.get(), rule.c_str(), nullptr);
  }
  dbus_connection_flush(connection.get());
  return Watched{std::move(connection), announcements};
}

// Asks Mutter, where it runs, for an idle watch of our own a little short of GNOME's idle delay;
// its WatchFired comes to this connection alone.
void WatchGnomeIdle(DBusConnection* session) {
  DbusError error;
  MessageHandle ask =
      NewCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner");
  const char* name = kIdleMonitor;
  dbus_message_append_args(ask.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  MessageHandle answer = Call(session, ask.get(), Deadline(kConnectWithin), error);
  dbus_bool_t owned = FALSE;
  if (!answer ||
      !dbus_message_get_args(answer.get(), error.Get(), DBUS_TYPE_BOOLEAN, &owned,
                             DBUS_TYPE_INVALID) ||
      !owned) {
    return;
  }
  const std::optional<std::chrono::seconds> delay = GnomeIdleDelay();
  if (!delay) {
    return;
  }
  const std::chrono::milliseconds full = *delay;
  const std::chrono::milliseconds before =
      full > 2 * kBeforeGnomeIdle ? full - kBeforeGnomeIdle : full / 2;
  MessageHandle watch =
      NewCall(kIdleMonitor, "/org/gnome/Mutter/IdleMonitor/Core", kIdleMonitor, "AddIdleWatch");
  const auto interval = static_cast<dbus_uint64_t>(before.count());
  dbus_message_append_args(watch.get(), DBUS_TYPE_UINT64, &interval, DBUS_TYPE_INVALID);
  // The watch's number is not needed: WatchFired comes to no other connection.
  dbus_message_set_no_reply(watch.get(), TRUE);
  dbus_message_set_auto_start(watch.get(), FALSE);
  dbus_connection_send(session, watch.get(), nullptr);
  dbus_connection_flush(session);
}

}  // namespace

struct SessionLockWatch::Shared {
  ~Shared() {
    for (int fd : wake) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  // Held while the announcement is told, and while the watch stops: once it has stopped,
  // nothing is told.
  std::mutex telling;
  bool stopped = false;
  std::function<void()> aboutToLock;
  // Written to end the thread, which waits on the buses and on this pipe together.
  int wake[2] = {-1, -1};
};

SessionLockWatch::SessionLockWatch(std::function<void()> aboutToLock)
    : shared_(std::make_shared<Shared>()) {
  shared_->aboutToLock = std::move(aboutToLock);
  if (pipe2(shared_->wake, O_CLOEXEC) != 0) {
    return;
  }
  // Not joined: a bus that accepts the connection and then says nothing holds the thread for
  // up to a second, which the program's end must not wait for.
  std::thread([shared = shared_] { Run(*shared); }).detach();
}

SessionLockWatch::~SessionLockWatch() {
  const std::lock_guard<std::mutex> lock(shared_->telling);
  shared_->stopped = true;
  if (shared_->wake[1] >= 0) {
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = write(shared_->wake[1], &stop, 1);
  }
}

void SessionLockWatch::Run(Shared& shared) {
  std::vector<Watched> buses;
  try {
    if (std::optional<Watched> session = Watch(SessionBusAddress(), kSessionAnnouncements)) {
      WatchGnomeIdle(session->connection.get());
      buses.push_back(std::move(*session));
    }
    if (std::optional<Watched> system = Watch(SystemBusAddress(), kSystemAnnouncements)) {
      buses.push_back(std::move(*system));
    }
  } catch (const PlatformError&) {
    // Out of memory for a message: what is watched by now stays watched.
  }
  std::vector<pollfd> waiting{{shared.wake[0], POLLIN, 0}};
  for (const Watched& bus : buses) {
    int fd = -1;
    dbus_connection_get_unix_fd(bus.connection.get(), &fd);
    waiting.push_back({fd, POLLIN, 0});
  }
  for (;;) {
    for (const Watched& bus : buses) {
      while (MessageHandle message{dbus_connection_pop_message(bus.connection.get())}) {
        for (const Announcement& announcement : bus.announcements) {
          if (Announces(message.get(), announcement)) {
            const std::lock_guard<std::mutex> lock(shared.telling);
            if (!shared.stopped) {
              shared.aboutToLock();
            }
            return;
          }
        }
      }
    }
    if (poll(waiting.data(), waiting.size(), -1) < 0 || (waiting[0].revents & POLLIN)) {
      return;
    }
    for (std::size_t index = 0; index < buses.size(); ++index) {
      pollfd& bus = waiting[index + 1];
      if (bus.revents & (POLLIN | POLLHUP | POLLERR)) {
        // A bus that went away is watched no more.
        if (!dbus_connection_read_write(buses[index].connection.get(), 0)) {
          bus.fd = -1;
        }
      }
    }
  }
}

}  // namespace riddled::platform::portal
