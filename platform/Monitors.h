// The monitors a window spans, and where on them a part of the window is seen.
#pragma once

#include <span>

#include "platform/Rect.h"

namespace riddled::platform {

struct PixelPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// Where something meant to show at `point` of the window goes, given the monitors' places in the
// window's pixels: the point itself when a monitor
// shows it; else, since monitors of different sizes leave parts of the window that none shows,
// the same place relative to the top-left corner of the monitor nearest to it. With no monitors,
// the point.
PixelPoint PlaceOnAMonitor(std::span<const Rect> monitors, PixelPoint point);

}  // namespace riddled::platform
