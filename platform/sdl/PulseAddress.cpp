// Naming libpulse's own default server addresses to it, so that it makes no folder for them.
#include "platform/sdl/PulseAddress.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace riddled::platform::sdl {

void NamePulseAudioServer() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (std::getenv("PULSE_SERVER") || std::getenv("PULSE_RUNTIME_PATH") || !runtime ||
      *runtime == '\0') {
    return;
  }
  const std::string socket = std::string(runtime) + "/pulse/native";
  struct stat status {};
  if (stat(socket.c_str(), &status) == 0) {
    return;
  }
  // The user's own server first, then a system-wide one, as libpulse tries them.
  setenv("PULSE_SERVER", ("unix:" + socket + " unix:/var/run/pulse/native").c_str(), 0);
}

}  // namespace riddled::platform::sdl
