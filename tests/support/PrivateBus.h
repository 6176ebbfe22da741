// A dbus-daemon of the test's own, standing for a session's bus or the system bus, with nothing
// to start on request: every process on it is one the test can account for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace riddled::test {

class PrivateBus {
 public:
  // Waits until the bus listens; throws std::runtime_error when it does not.
  PrivateBus();
  // Where clients connect: a D-Bus address.
  std::string Address() const { return "unix:path=" + (dir_ / "bus").string(); }
  // What `dbus-send --print-reply` prints for a call on this bus (its destination, object,
  // interface.method and arguments as dbus-send takes them), or empty when it fails.
  std::string Ask(const std::vector<std::string>& call) const;
  // Whether a client on the bus owns the name.
  bool Owned(const std::string& name) const;

 private:
  TempDir dir_{"riddled-private-bus"};
  std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace riddled::test
