// A picture as plain memory: the one pixel buffer that decoded icons and screenshots share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace riddled::platform::formats {

// 32-bit ARGB words (blue in the lowest byte), top row first, rows packed with no padding. What
// the alpha byte means is the source's to say: an icon's mask, or nothing in a screenshot.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

}  // namespace riddled::platform::formats
