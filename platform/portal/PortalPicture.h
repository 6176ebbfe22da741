// Decoding the portal's PNG picture and cutting out the part one window covers.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Rect.h"
#include "platform/formats/PixelBuffer.h"

namespace riddled::platform::portal {

// A screenshot's pixels are XRGB words: their alpha byte is never looked at.
// Decodes PNG bytes. Throws PlatformError for anything that is not a whole, sane PNG picture.
formats::PixelBuffer DecodePng(std::span<const std::uint8_t> bytes);

// The part of a picture of the whole desktop that shows `window`, width × height: the window's
// size in the screen's own pixels. `window` and `desktop` (the bounding box of every display)
// are in logical pixels; the picture may be larger than the desktop by one scale factor (a
// compositor with scaled outputs captures at the highest scale). Where that factor is the
// window's own, the part is the captured pixels as they are; where the window's display has a
// lower scale, each of its pixels is the mean of the captured pixels under it. Throws
// PlatformError when the picture cannot be the desktop described.
formats::PixelBuffer CropToWindow(const formats::PixelBuffer& shot, const Rect& window,
                                  const Rect& desktop, int width, int height);

}  // namespace riddled::platform::portal
