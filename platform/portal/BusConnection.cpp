// The session bus connection every screenshot source shares.
#include "platform/portal/BusConnection.h"

#include <algorithm>

#include "platform/PlatformError.h"
#include "platform/portal/PortalAdvice.h"
#include "platform/portal/SessionBus.h"

namespace riddled::platform::portal {

namespace {

using Clock = std::chrono::steady_clock;

// Gives each failure in this file the same headline, so callers supply only the reason. Being
// noreturn, it also lets BusAddress end on it without a return value.
[[noreturn]] void Fail(const std::string& why) {
  throw PlatformError("failed to read the screen", why);
}

}  // namespace

// The end is fixed once, so calls that share a Deadline share one budget: with a limit of 5000 ms,
// an authentication that takes 3000 leaves Hello 2000. The steady clock keeps a change of the
// system time from moving it.
Deadline::Deadline(std::chrono::milliseconds limit) : limit_(limit), end_(Clock::now() + limit) {}

int Deadline::RemainingMs() const {
  // Rounds up, so 0.4 ms left counts as 1. Once the end is behind, the count is zero or negative
  // and is lifted to 1 as well, so the result never shows that time is up.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 1));
}

// Loops must ask this, since RemainingMs stays at 1 after the end.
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

// A null handle covers both a wait that ran out and an error reply, which libdbus turns into
// `error`; IsTimeout tells them apart. `error` must not be set already when it is passed in.
MessageHandle Call(DBusConnection* connection, DBusMessage* message, const Deadline& deadline,
                   DbusError& error) {
  return MessageHandle(dbus_connection_send_with_reply_and_block(
      connection, message, deadline.RemainingMs(), error.Get()));
}

bool IsTimeout(const DbusError& error) {
  return error.Is(DBUS_ERROR_NO_REPLY) || error.Is(DBUS_ERROR_TIMEOUT) ||
         error.Is(DBUS_ERROR_TIMED_OUT);
}

// `value` is handed to libdbus as it stands, so it must point at the D-Bus form of the type: a
// dbus_bool_t for a boolean, the address of a char pointer for a string.
void AppendOption(DBusMessageIter& dictionary, const char* key, int type, const void* value) {
  // D-Bus type codes are ASCII letters, so the code itself is the variant's signature:
  // DBUS_TYPE_BOOLEAN gives "b".
  const char signature[2] = {static_cast<char>(type), '\0'};
  DBusMessageIter entry;
  DBusMessageIter variant;
  // The variant sits inside the entry, so it is closed first. A failure part way leaves containers
  // open, and the message is then no longer fit to send.
  if (!dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
      !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) ||
      !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) ||
      !dbus_message_iter_append_basic(&variant, type, value) ||
      !dbus_message_iter_close_container(&entry, &variant) ||
      !dbus_message_iter_close_container(&dictionary, &entry)) {
    Fail("out of memory for a D-Bus message");
  }
}

bool ForEachEntry(DBusMessageIter& array,
                  const std::function<void(std::string_view key, DBusMessageIter& value)>& visit) {
  // The element type comes from the signature, so an empty dictionary passes this test and gives
  // true without a visit.
  if (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&array) != DBUS_TYPE_DICT_ENTRY) {
    return false;
  }
  DBusMessageIter entries;
  dbus_message_iter_recurse(&array, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) {
      continue;
    }
    // The key points into the message's own memory: `visit` must copy it to keep it beyond the
    // message's life.
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (!dbus_message_iter_next(&entry)) {
      continue;
    }
    // One variant layer is opened: in an a{sv}, "width" holding a variant of a uint32 reaches
    // `visit` as the uint32, while in an a{sas} the string array arrives directly.
    if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
      DBusMessageIter value;
      dbus_message_iter_recurse(&entry, &value);
      visit(key, value);
    } else {
      visit(key, entry);
    }
  }
  return true;
}

std::string BusAddress(const std::string& chosen) {
  if (!chosen.empty()) {
    return chosen;
  }
  if (std::optional<std::string> address = SessionBusAddress()) {
    return *address;
  }
  Fail(
      "there is no session bus to reach the screenshot portal (DBUS_SESSION_BUS_ADDRESS is "
      "not set)");
}

ConnectionHandle ConnectToBus(const std::string& address, const Deadline& deadline,
                              std::string& uniqueName) {
  // One error object serves every step below. Each failing step throws, so the next one finds it
  // unset, as libdbus requires.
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
    // Needed to end the loop: a wait that times out still returns TRUE from
    // dbus_connection_read_write while the connection is open.
    if (deadline.Passed()) {
      Fail("the session bus did not answer within " + deadline.LimitText());
    }
    if (!dbus_connection_read_write(connection.get(), deadline.RemainingMs())) {
      Fail("the session bus closed the connection before accepting it");
    }
  }
  // Hello, sent by hand rather than through dbus_bus_register, so that it too has the deadline.
  MessageHandle hello = NewCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  // The bus takes no other message before Hello, so this call has to come first on the connection.
  MessageHandle welcome = Call(connection.get(), hello.get(), deadline, error);
  const char* name = nullptr;
  // With no reply, Call has filled `error`; with a reply of the wrong type, dbus_message_get_args
  // fills it. Either way the message below has its reason.
  if (!welcome || !dbus_message_get_args(welcome.get(), error.Get(), DBUS_TYPE_STRING, &name,
                                         DBUS_TYPE_INVALID)) {
    Fail(IsTimeout(error)
             ? "the session bus did not answer within " + deadline.LimitText()
             : "the session bus did not accept the connection (" + error.Message() + ")");
  }
  // dbus_bus_register would have stored the name; without it libdbus has to be told. `name`
  // belongs to `welcome`, so it is copied out before that handle lets go.
  dbus_bus_set_unique_name(connection.get(), name);
  uniqueName = name;
  return connection;
}

}  // namespace riddled::platform::portal
