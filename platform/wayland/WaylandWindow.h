// The program's window on Wayland: one fullscreen window on each output, each showing its own
// part of one frame at that output's own scale, and the desktop's picture asked for first thing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/TextStyle.h"
#include "platform/Window.h"

namespace riddled::platform::wayland {

class WaylandConnection;

// Text as the window draws it: straight-alpha ARGB pixels (blue in the lowest byte).
struct TextPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};
// Renders UTF-8 text with a transparent background at a display's scale, wrapped at wrapWidth
// pixels, as Window::RenderText says. Throws PlatformError.
using TextRenderer = std::function<TextPixels(std::string_view text, const TextStyle& style,
                                              int wrapWidth, float scale)>;

struct WaylandWindowParts {
  TextRenderer renderText;
  // One line for the user, as Platform::Warn.
  std::function<void(std::string_view)> warn;
  // Started once the desktop's picture has been asked for, to run beside the windows' making;
  // no thread may be started before (the window blocks SIGINT and SIGTERM for every thread
  // first, to take them as a close).
  std::function<void()> startBeside;
};

// Connects to the compositor WAYLAND_DISPLAY names, asks the desktop for its picture at once,
// and makes the windows while it answers. Null when there is no compositor to reach (another
// window system may be tried). Throws PlatformError when the compositor lacks what the window
// needs or does not answer.
std::unique_ptr<Window> CreateWaylandWindow(const WindowSettings& settings,
                                            WaylandWindowParts parts);

}  // namespace riddled::platform::wayland
