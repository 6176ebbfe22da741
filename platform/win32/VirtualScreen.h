// The virtual screen: the rectangle every monitor of the desktop lies in, and the monitors.
#pragma once

#include <optional>
#include <vector>

#include "platform/Rect.h"

namespace riddled::platform::win32 {

// In the desktop's coordinates, which start at the primary monitor's top-left corner, so a
// monitor left of or above the primary one makes x or y negative. Empty when the system
// reports no monitor at all.
std::optional<Rect> VirtualScreen();

// Every monitor's rectangle in the same coordinates, in the order the system lists them.
std::vector<Rect> MonitorRects();

}  // namespace riddled::platform::win32
