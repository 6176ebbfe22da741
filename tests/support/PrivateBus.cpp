// A private dbus-daemon.
#include "tests/support/PrivateBus.h"

#include <stdexcept>

#include "tests/support/Files.h"
#include "tests/support/Polling.h"
#include "tests/support/SessionBusConfig.h"

namespace riddled::test {

PrivateBus::PrivateBus() {
  const std::filesystem::path config = dir_ / "bus.conf";
  WriteSessionBusConfig(config, dir_ / "bus");
  ChildOptions options;
  // With --nofork the daemon stays the direct child, so daemon_ holds the bus itself and not a
  // launcher that has already exited.
  options.argv = {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.string()};
  options.environment = {"PATH=/usr/bin:/bin"};
  daemon_ = std::make_unique<ChildProcess>(options);
  // The socket's file appearing in dir_ is the sign of a start, looked for every 20 ms for up to
  // kPatience.
  if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "bus"); })) {
    throw std::runtime_error("dbus-daemon did not start");
  }
}

std::string PrivateBus::Ask(const std::vector<std::string>& call) const {
  TempDir output("riddled-bus-ask");
  ChildOptions options;
  options.argv = {"dbus-send", "--bus=" + Address(), "--print-reply"};
  options.argv.insert(options.argv.end(), call.begin(), call.end());
  options.environment = {"PATH=/usr/bin:/bin"};
  options.stdoutFile = output / "reply";
  ChildProcess ask(options);
  // A timeout gives nullopt, which also compares unequal to 0, so a hung dbus-send and a failed
  // one both end in the empty answer.
  if (ask.WaitForExit(10s) != 0) {
    return "";
  }
  return ReadText(output / "reply");
}

bool PrivateBus::Owned(const std::string& name) const {
  // A failed call yields empty text, so false can also mean that the bus gave no answer.
  return Ask({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
              "org.freedesktop.DBus.NameHasOwner", "string:" + name})
             .find("boolean true") != std::string::npos;
}

}  // namespace riddled::test
