// Owning handles for libdbus objects, so each is released exactly once on every path.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>

namespace riddled::platform::portal {

struct DbusDeleter {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
  void operator()(DBusPendingCall* pending) const { dbus_pending_call_unref(pending); }
};

// A private connection must be closed before its last reference goes.
struct DbusConnectionCloser {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};

using ConnectionHandle = std::unique_ptr<DBusConnection, DbusConnectionCloser>;
using MessageHandle = std::unique_ptr<DBusMessage, DbusDeleter>;

// A DBusError that frees itself.
class DbusError {
 public:
  DbusError() { dbus_error_init(&error_); }
  ~DbusError() { dbus_error_free(&error_); }
  DbusError(const DbusError&) = delete;
  DbusError& operator=(const DbusError&) = delete;

  DBusError* Get() { return &error_; }
  bool IsSet() const { return dbus_error_is_set(&error_); }
  bool Is(const char* name) const { return dbus_error_has_name(&error_, name); }
  std::string Name() const { return error_.name ? error_.name : ""; }
  std::string Message() const { return error_.message ? error_.message : ""; }

 private:
  DBusError error_;
};

}  // namespace riddled::platform::portal
