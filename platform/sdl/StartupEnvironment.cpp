// The environment and hints SDL's video start reads.
#include "platform/sdl/StartupEnvironment.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/portal/SessionBus.h"

namespace riddled::platform::sdl {

void PrepareEnvironment() {
  // SDL prefers XWayland when both are there, and XWayland cannot see the screen; X11 is the
  // other back end's. The user's own SDL_VIDEODRIVER still wins.
  if (!std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  }
  // The window is borderless: libdecor would only be loaded to draw no decorations, and it
  // says so on stderr where it finds no plugin.
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  // A prank must never keep the session from going idle and locking: SDL would otherwise hold
  // an idle inhibitor and ask the desktop's screen saver to stay off.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL asks libdbus for the session bus at start-up; with none, libdbus would start one.
  portal::KeepLibrariesFromStartingASessionBus();
}

}  // namespace riddled::platform::sdl
