// Finding the user's session bus.
#include "platform/portal/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace riddled::platform::portal {

namespace {

// A transport libdbus does not know: connecting fails with "unknown address type", and nothing
// else happens.
const char* const kNoBus = "disabled:";

}  // namespace

std::optional<std::string> SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    if (std::string_view(address) == kNoBus) {
      return std::nullopt;
    }
    return address;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      return "unix:path=" + socket;
    }
  }
  return std::nullopt;
}

void KeepLibrariesFromStartingASessionBus() {
  if (!SessionBusAddress()) {
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
  }
}

}  // namespace riddled::platform::portal
