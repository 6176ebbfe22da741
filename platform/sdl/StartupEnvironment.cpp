// The environment and hints SDL's video start reads.
#include "platform/sdl/StartupEnvironment.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "platform/portal/SessionBus.h"

namespace riddled::platform::sdl {

bool WaylandFirst() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
    return std::string_view(driver).starts_with("wayland");
  }
  return std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void PrepareEnvironment(bool waylandFirst) {
  // SDL's window is an X11 one (the Wayland window is our own). Only a real window system will
  // do: with no display SDL would otherwise fall back to a driver that shows nothing, and fail
  // later with a message about something else. The user's own SDL_VIDEODRIVER still wins.
  if (!std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (!waylandFirst) {
    // SDL's X11 start opens an input method, and Xlib's own then parses the locale's whole
    // compose table: 11 of SDL's 17 ms at C.UTF-8. The program takes no text, only Escape and
    // the mouse buttons, which need no composing, so no table is loaded unless the user names
    // one. Not on Wayland, where xkbcommon reads the variable too and complains about it.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
  }
  // SDL asks libdbus for the session bus at start-up; with none, libdbus would start one.
  portal::KeepLibrariesFromStartingASessionBus();
}

}  // namespace riddled::platform::sdl
