// A private dbus-daemon.
#include "PrivateBus.h"

#include <stdexcept>

#include "Polling.h"
#include "SessionBusConfig.h"

namespace riddled::e2e {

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

}  // namespace riddled::e2e
