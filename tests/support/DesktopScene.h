// A desktop whose every pixel says where it is: a patterned root and one ordinary client
// window on top, so that a shifted, scaled or repainted copy of the screen cannot pass.
#pragma once

#include <chrono>
#include <cstdint>

#include "tests/support/RgbImage.h"
#include "tests/support/ScreenProbe.h"

namespace riddled::test {

// The root's colour at (x, y): red and green count the pixel within its 256×256 block and blue
// numbers the block, so no two pixels of a screen up to 2048×2048 are alike. Blue stays below
// 200, so nothing here is mistaken for the credit line's blue.
std::uint32_t RootPatternPixel(int x, int y);

// Where the client window goes, and its own pattern.
inline constexpr PixelRect kClientWindow{520, 260, 360, 240};
std::uint32_t ClientPatternPixel(int x, int y);

// How the desktop is laid and when it counts as settled.
struct SceneOptions {
  // The root's pattern shown by a window of the desktop's type too, as a desktop shell shows its
  // wallpaper: KWin and mutter draw a background of their own where the root shows.
  bool desktopWindow = false;
  // How long the screen must stay unchanged. A compositor repaints a while after the change that
  // asks for it (mutter draws a focused window's larger shadow a quarter of a second later).
  std::chrono::milliseconds still = std::chrono::milliseconds(150);
};

// Paints the desktop through the probe's connection (which keeps it alive) and waits until
// the screen has stopped changing, a window manager's frame included. Returns the picture of
// it. Throws std::runtime_error if it never settles.
RgbImage PaintDesktop(const ScreenProbe& probe, const SceneOptions& options = {});

}  // namespace riddled::test
