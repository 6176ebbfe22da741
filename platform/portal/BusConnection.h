// A private connection to the session bus on which every step has a deadline, so that a silent
// bus or service cannot hang the program.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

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

// The bus to connect to: `chosen` when it names one, else the user's session bus. Throws
// PlatformError ("failed to read the screen") when there is none.
std::string BusAddress(const std::string& chosen);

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

// Appends the entry `key` → a variant holding `value` (of the basic D-Bus `type`) to an open
// a{sv} dictionary. Throws PlatformError when there is no memory for it.
void AppendOption(DBusMessageIter& dictionary, const char* key, int type, const void* value);

// Walks a dictionary with string keys (a{sv}, a{sas}, ...) at `array`, calling `visit` with
// each key and its value, looked into when the value is a variant. Entries with a key of
// another type are passed over. False when `array` holds no such dictionary.
bool ForEachEntry(DBusMessageIter& array,
                  const std::function<void(std::string_view key, DBusMessageIter& value)>& visit);

}  // namespace riddled::platform::portal
