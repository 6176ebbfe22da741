// A service of the test's own on a private bus.
#include "tests/support/BusService.h"

#include <dbus/dbus.h>

#include <stdexcept>

namespace riddled::test {

BusService::BusService(const PrivateBus& bus, const std::string& name, Answer answer)
    : answer_(std::move(answer)) {
  DBusError error;
  dbus_error_init(&error);
  connection_ = dbus_connection_open_private(bus.Address().c_str(), &error);
  // The bus must register the connection before it can grant a name. Without queueing, a name
  // already owned makes this fail at once.
  if (!connection_ || !dbus_bus_register(connection_, &error) ||
      dbus_bus_request_name(connection_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    const std::string why = error.message ? error.message : "no connection";
    dbus_error_free(&error);
    // The destructor does not run when the constructor throws, so the connection is released here.
    // A private one must be closed before its last reference goes.
    if (connection_) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
    throw std::runtime_error("BusService " + name + ": " + why);
  }
  // Started last, once the name is owned; from here until the join only this thread uses the
  // connection.
  thread_ = std::thread([this] { Run(); });
}

BusService::~BusService() {
  // Run sees the flag after a wait of at most 50 ms or so when idle, and must have ended before
  // the connection is closed.
  stop_ = true;
  thread_.join();
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

void BusService::Run() {
  while (!stop_ && dbus_connection_read_write(connection_, 50)) {
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
      // Signals, replies and calls that want no answer are dropped without reaching answer_.
      if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
          !dbus_message_get_no_reply(message)) {
        DBusMessage* reply = answer_(message);
        if (!reply) {
          reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        dbus_connection_send(connection_, reply, nullptr);
        // The send queue holds its own reference, so this one can go at once.
        dbus_message_unref(reply);
      }
      dbus_message_unref(message);
    }
    dbus_connection_flush(connection_);
  }
}

DBusMessage* StringPropertyReply(DBusMessage* call, const char* value) {
  DBusMessage* reply = dbus_message_new_method_return(call);
  DBusMessageIter arguments;
  DBusMessageIter variant;
  dbus_message_iter_init_append(reply, &arguments);
  dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING,
                                   &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
  dbus_message_iter_close_container(&arguments, &variant);
  return reply;
}

}  // namespace riddled::test
