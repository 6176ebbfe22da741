// A private connection to the session bus on which every step has a deadline, so that a silent
// bus or service cannot hang the program.
#pragma once

#include <chrono>
#include <string>

#include "platform/portal/DbusHandles.h"

namespace riddled::platform::portal {

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit);
  // What is left, at least 1 ms so that libdbus never reads it as "its own default".
  int RemainingMs() const;
  bool Passed() const;
  std::chrono::milliseconds Limit() const { return limit_; }
  std::string LimitText() const;

 private:
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point end_;
};

// Connects, authenticates and says Hello within the deadline; gives the connection's unique
// name. Throws PlatformError ("failed to read the screen") when the bus cannot be reached or
// does not answer in time.
ConnectionHandle ConnectToBus(const std::string& address, const Deadline& deadline,
                              std::string& uniqueName);

// A method call; throws PlatformError when there is no memory for it.
MessageHandle NewCall(const char* destination, const char* path, const char* interface,
                      const char* method);

// Sends a call and waits for its reply until the deadline. Returns the reply, or leaves the
// error set.
MessageHandle Call(DBusConnection* connection, DBusMessage* message, const Deadline& deadline,
                   DbusError& error);

bool IsTimeout(const DbusError& error);

}  // namespace riddled::platform::portal
