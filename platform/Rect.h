// A rectangle of pixels, and the one rule for the part two rectangles share.
#pragma once

#include <algorithm>

namespace riddled::platform {

// In the desktop's logical pixels (a display's place among the others), or in a window's pixels
// from its top-left corner, as its user says.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  constexpr bool Empty() const { return width <= 0 || height <= 0; }
  constexpr bool Contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  constexpr bool operator==(const Rect&) const = default;
};

// The part of `a` that lies inside `b`. Where they do not overlap, it is empty: no width or no
// height, at the place where the overlap would start.
constexpr Rect Intersection(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

}  // namespace riddled::platform
