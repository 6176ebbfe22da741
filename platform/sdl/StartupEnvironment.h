// What the process's environment and SDL's hints must say before SDL's video start on Wayland.
#pragma once

namespace riddled::platform::sdl {

// Sets SDL's driver and the hints and variables that keep libraries quiet and leave nothing
// behind. Call before SDL's video start.
void PrepareEnvironment();

}  // namespace riddled::platform::sdl
