// The program's window on Wayland: one fullscreen window on each output, each showing its own
// part of one frame at that output's own scale, and the desktop's picture asked for first thing.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/Platform.h"
#include "platform/Window.h"

namespace riddled::platform::wayland {

struct WaylandWindowParts {
  // One line for the user, as Platform::Warn.
  std::function<void(std::string_view)> warn;
  // SIGINT and SIGTERM, blocked in every thread by the caller before any thread started: the
  // descriptor they arrive on (-1 for none), and whether one has arrived, which stops the wait
  // for the desktop's picture and, once the window is up, closes it.
  int stopDescriptor = -1;
  std::function<bool()> stopArrived;
};

// Connects to the compositor WAYLAND_DISPLAY names, asks the desktop for its picture at once,
// and makes the windows while it answers. Null when there is no compositor to reach (another
// window system may be tried). Throws PlatformError when the compositor lacks what the window
// needs or does not answer.
std::unique_ptr<Window> CreateWaylandWindow(const WindowSettings& settings,
                                            WaylandWindowParts parts);

}  // namespace riddled::platform::wayland
