// The one screen-reading operation, with its back end chosen by the window system in use.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/x11/X11Screen.h"

namespace riddled::platform::sdl {

enum class ScreenSource {
  X11,     // An X session: the root window, read directly.
  Portal,  // Wayland: the xdg-desktop-portal's screenshot, since clients cannot read the screen.
};

// The source for SDL's video driver name, as SDL_GetCurrentVideoDriver gives it.
ScreenSource ScreenSourceFor(std::string_view videoDriver);

// Hands the pixels under `rect` (32-bit XRGB, rows `pitch` bytes apart, width × height) to
// `use`. `rect` is in SDL's coordinates, which on Wayland are logical pixels, while width and
// height are the screen's own pixels. For the portal, SDL must be started, since the displays'
// layout maps the desktop's picture. Throws PlatformError.
void ReadScreen(ScreenSource source, const x11::ScreenRect& rect, int width, int height,
                const std::function<void(std::span<const std::uint8_t> pixels, int pitch)>& use);

}  // namespace riddled::platform::sdl
