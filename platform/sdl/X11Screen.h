// Reading a rectangle of the X screen, as the window system shows it, without the pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace riddled::platform::sdl {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Hands the pixels (32-bit XRGB, little-endian, rows `pitch` bytes apart) to `use` while they
// are valid; they live in shared memory that is released right after. Uses MIT-SHM where the X
// server offers it and falls back to a plain image request on a remote display. Throws
// PlatformError when there is no X display or the screen cannot be read (as under XWayland).
void ReadX11Screen(const ScreenRect& rect,
                   const std::function<void(std::span<const std::uint8_t> pixels, int pitch)>& use);

}  // namespace riddled::platform::sdl
