// A dbus-daemon of the test's own, standing for a session's bus or the system bus, with nothing
// to start on request: every process on it is one the test can account for.
#pragma once

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace riddled::test {

class PrivateBus {
 public:
  // Waits until the bus listens; throws std::runtime_error when it does not.
  PrivateBus();
  // Where clients connect: a D-Bus address.
  std::string Address() const { return "unix:path=" + (dir_ / "bus").string(); }

 private:
  TempDir dir_{"riddled-private-bus"};
  std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace riddled::test
