// Text rendered with SDL_ttf into plain ARGB pixels, for the Wayland window, which draws in
// memory of its own. A stand-in until the shared software pictures library (platform/pixels)
// renders text through FreeType itself.
#pragma once

#include <string_view>

#include "platform/TextStyle.h"
#include "platform/wayland/WaylandWindow.h"

namespace riddled::platform::sdl {

// As Window::RenderText: unsmoothed letters, each pixel fully coloured or clear, at `scale`.
// Throws PlatformError.
wayland::TextPixels RenderTextPixels(std::string_view text, const TextStyle& style, int wrapWidth,
                                     float scale);

}  // namespace riddled::platform::sdl
