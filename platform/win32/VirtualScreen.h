// The virtual screen: the rectangle every monitor of the desktop lies in.
#pragma once

#include <optional>

namespace riddled::platform::win32 {

struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// In the desktop's coordinates, which start at the primary monitor's top-left corner, so a
// monitor left of or above the primary one makes left or top negative. Empty when the system
// reports no monitor at all.
std::optional<ScreenArea> VirtualScreen();

}  // namespace riddled::platform::win32
