// A service of the test's own on a private bus: it owns a name and answers the calls made to it
// from a thread, as the desktop's and the system's services a program under test talks to do.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/PrivateBus.h"

struct DBusConnection;
struct DBusMessage;

namespace riddled::test {

class BusService {
 public:
  // The reply (or error) to a method call, made with libdbus; nullptr: no such method.
  using Answer = std::function<DBusMessage*(DBusMessage* call)>;

  // Owns `name` on the bus before it returns; throws std::runtime_error when it cannot.
  BusService(const PrivateBus& bus, const std::string& name, Answer answer);
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

 private:
  void Run();

  Answer answer_;
  DBusConnection* connection_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A reply to `call` that carries one variant holding `value`, as org.freedesktop.DBus.Properties'
// Get answers for a string property.
DBusMessage* StringPropertyReply(DBusMessage* call, const char* value);

}  // namespace riddled::test
