// What the process's environment and SDL's hints must say before SDL's video start, for the
// window system the program is about to use.
#pragma once

namespace riddled::platform::sdl {

// Whether the Wayland window is tried first: the user's SDL_VIDEODRIVER names Wayland first, or
// names nothing while a Wayland display is there.
bool WaylandFirst();

// Sets SDL's driver and the hints and variables that keep libraries quiet and fast and
// leave nothing behind. Call before SDL's video start and before any thread is started.
void PrepareEnvironment(bool waylandFirst);

}  // namespace riddled::platform::sdl
