// Decoding the portal's PNG picture and cutting out the part one window covers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Rect.h"

namespace riddled::platform::portal {

// Pixels as 32-bit XRGB words (blue in the lowest byte), rows packed with no padding.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Decodes PNG bytes. Throws PlatformError for anything that is not a whole, sane PNG picture.
PixelImage DecodePng(std::span<const std::uint8_t> bytes);

// The part of a picture of the whole desktop that shows `window`, at the window's own size.
// `desktop` is the bounding box of every display; the picture may be larger than it by one
// scale factor (a compositor with scaled outputs captures at the highest scale), and then the
// part is averaged down to the window's logical pixels. Throws PlatformError when the picture
// cannot be the desktop described.
PixelImage CropToWindow(const PixelImage& shot, const Rect& window, const Rect& desktop);

}  // namespace riddled::platform::portal
