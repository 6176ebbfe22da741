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

// The part of a picture of the whole desktop that shows `window`, width × height: the window's
// size in the screen's own pixels. `window` and `desktop` (the bounding box of every display)
// are in logical pixels; the picture may be larger than the desktop by one scale factor (a
// compositor with scaled outputs captures at the highest scale). Where that factor is the
// window's own, the part is the captured pixels as they are; where the window's display has a
// lower scale, each of its pixels is the mean of the captured pixels under it. Throws
// PlatformError when the picture cannot be the desktop described.
PixelImage CropToWindow(const PixelImage& shot, const Rect& window, const Rect& desktop, int width,
                        int height);

}  // namespace riddled::platform::portal
