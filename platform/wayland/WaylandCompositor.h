// Checking, before SDL's video start, that the Wayland compositor offers what the window needs:
// SDL 2.26 crashes in its start on a compositor without a seat (Weston's headless back end).
#pragma once

#include <chrono>

namespace riddled::platform::wayland {

// Connects to the compositor WAYLAND_DISPLAY names and lists its globals. Throws PlatformError
// when any the window needs is missing (a surface, shared-memory buffers, a desktop window role,
// and a seat for the keyboard and the pointer) or the compositor does not answer within `limit`.
// Does nothing when there is no compositor to reach, or when the connection was handed over as
// WAYLAND_SOCKET (it can be taken only once, and SDL needs it): SDL then decides.
void CheckWaylandCompositor(std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace riddled::platform::wayland
