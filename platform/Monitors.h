// The monitors a window spans, and where on them a part of the window is seen.
#pragma once

#include <span>

namespace riddled::platform {

// A monitor's place in the window's pixels.
struct MonitorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct PixelPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// Where something meant to show at `point` of the window goes: the point itself when a monitor
// shows it; else, since monitors of different sizes leave parts of the window that none shows,
// the same place relative to the top-left corner of the monitor nearest to it. With no monitors,
// the point.
PixelPoint PlaceOnAMonitor(std::span<const MonitorRect> monitors, PixelPoint point);

}  // namespace riddled::platform
