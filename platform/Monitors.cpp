// Placing a point of the window where a monitor shows it.
#include "platform/Monitors.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace riddled::platform {

namespace {

// The squared distance from the point to the nearest pixel of the monitor; 0 inside it.
std::int64_t DistanceSquared(const Rect& monitor, PixelPoint point) {
  const std::int64_t dx =
      std::max({std::int64_t{monitor.x} - point.x, std::int64_t{0},
                std::int64_t{point.x} - (std::int64_t{monitor.x} + monitor.width - 1)});
  const std::int64_t dy =
      std::max({std::int64_t{monitor.y} - point.y, std::int64_t{0},
                std::int64_t{point.y} - (std::int64_t{monitor.y} + monitor.height - 1)});
  return dx * dx + dy * dy;
}

}  // namespace

PixelPoint PlaceOnAMonitor(std::span<const Rect> monitors, PixelPoint point) {
  const Rect* nearest = nullptr;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (const Rect& monitor : monitors) {
    if (monitor.Empty()) {
      continue;
    }
    const std::int64_t distance = DistanceSquared(monitor, point);
    if (distance == 0) {
      return point;
    }
    // The first of equally near monitors: the order the window system lists them in.
    if (distance < best) {
      best = distance;
      nearest = &monitor;
    }
  }
  if (!nearest) {
    return point;
  }
  return {nearest->x + point.x, nearest->y + point.y};
}

}  // namespace riddled::platform
