// A desktop whose every pixel says where it is: a patterned root and one ordinary client
// window on top, so that a shifted, scaled or repainted copy of the screen cannot pass.
#pragma once

#include <cstdint>

#include "RgbImage.h"
#include "ScreenProbe.h"

namespace riddled::e2e {

// The root's colour at (x, y): red and green count the pixel within its 256×256 block and blue
// numbers the block, so no two pixels of a screen up to 2048×2048 are alike. Blue stays below
// 200, so nothing here is mistaken for the credit line's blue.
std::uint32_t RootPatternPixel(int x, int y);

// Where the client window goes, and its own pattern.
inline constexpr PixelRect kClientWindow{520, 260, 360, 240};
std::uint32_t ClientPatternPixel(int x, int y);

// Paints the desktop through the probe's connection (which keeps it alive) and waits until
// the screen has stopped changing, a window manager's frame included. Returns the picture of
// it. Throws std::runtime_error if it never settles.
RgbImage PaintDesktop(const ScreenProbe& probe);

}  // namespace riddled::e2e
