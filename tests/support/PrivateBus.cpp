// A private dbus-daemon.
#include "tests/support/PrivateBus.h"

#include <stdexcept>

#include "tests/support/Polling.h"
#include "tests/support/SessionBusConfig.h"

namespace riddled::test {

PrivateBus::PrivateBus() {
  const std::filesystem::path config = dir_ / "bus.conf";
  WriteSessionBusConfig(config, dir_ / "bus");
  ChildOptions options;
  options.argv = {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.string()};
  options.environment = {"PATH=/usr/bin:/bin"};
  daemon_ = std::make_unique<ChildProcess>(options);
  if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "bus"); })) {
    throw std::runtime_error("dbus-daemon did not start");
  }
}

}  // namespace riddled::test
