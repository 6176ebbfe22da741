// The session bus connection every screenshot source shares.
#include "platform/portal/BusConnection.h"

#include <algorithm>

#include "platform/PlatformError.h"
#include "platform/portal/PortalAdvice.h"

namespace riddled::platform::portal {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  throw PlatformError("failed to read the screen", why);
}

}  // namespace

Deadline::Deadline(std::chrono::milliseconds limit) : limit_(limit), end_(Clock::now() + limit) {}

int Deadline::RemainingMs() const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 1));
}

bool Deadline::Passed() const { return Clock::now() >= end_; }

std::string Deadline::LimitText() const { return DurationText(limit_); }

MessageHandle NewCall(const char* destination, const char* path, const char* interface,
                      const char* method) {
  MessageHandle message(dbus_message_new_method_call(destination, path, interface, method));
  if (!message) {
    Fail("out of memory for a D-Bus message");
  }
  return message;
}

MessageHandle Call(DBusConnection* connection, DBusMessage* message, const Deadline& deadline,
                   DbusError& error) {
  return MessageHandle(dbus_connection_send_with_reply_and_block(
      connection, message, deadline.RemainingMs(), error.Get()));
}

bool IsTimeout(const DbusError& error) {
  return error.Is(DBUS_ERROR_NO_REPLY) || error.Is(DBUS_ERROR_TIMEOUT) ||
         error.Is(DBUS_ERROR_TIMED_OUT);
}

ConnectionHandle ConnectToBus(const std::string& address, const Deadline& deadline,
                              std::string& uniqueName) {
  DbusError error;
  ConnectionHandle connection(dbus_connection_open_private(address.c_str(), error.Get()));
  if (!connection) {
    Fail("cannot connect to the session bus to reach the screenshot portal (" + error.Message() +
         ")");
  }
  // libdbus would otherwise end the whole program when the bus goes away.
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);

  // libdbus flushes a call with no time limit, and nothing can be written before the bus has
  // authenticated the connection: a bus that never answers would hang the first call.
  while (!dbus_connection_get_is_authenticated(connection.get())) {
    if (deadline.Passed()) {
      Fail("the session bus did not answer within " + deadline.LimitText());
    }
    if (!dbus_connection_read_write(connection.get(), deadline.RemainingMs())) {
      Fail("the session bus closed the connection before accepting it");
    }
  }
  // Hello, sent by hand rather than through dbus_bus_register, so that it too has the deadline.
  MessageHandle hello = NewCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  MessageHandle welcome = Call(connection.get(), hello.get(), deadline, error);
  const char* name = nullptr;
  if (!welcome || !dbus_message_get_args(welcome.get(), error.Get(), DBUS_TYPE_STRING, &name,
                                         DBUS_TYPE_INVALID)) {
    Fail(IsTimeout(error)
             ? "the session bus did not answer within " + deadline.LimitText()
             : "the session bus did not accept the connection (" + error.Message() + ")");
  }
  dbus_bus_set_unique_name(connection.get(), name);
  uniqueName = name;
  return connection;
}

}  // namespace riddled::platform::portal
