// Memory holding pixels, as the drawing functions see it: where, how large, in which layout.
#pragma once

#include <cstdint>

#include "platform/pixels/PixelFormat.h"

namespace riddled::platform::pixels {

// Pixels in a screen's format, rows `pitch` bytes apart. It does not own them.
struct PixelView {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  PixelFormat format = PixelFormat::Xrgb8888;

  std::uint8_t* Row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// 32-bit ARGB words (blue in the lowest byte), straight alpha, rows `width` words apart: an
// icon's or text's pixels. It does not own them.
struct ArgbView {
  const std::uint32_t* data = nullptr;
  int width = 0;
  int height = 0;

  const std::uint32_t* Row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * width; }
};

}  // namespace riddled::platform::pixels
