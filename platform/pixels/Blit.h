// Drawing one picture's pixels into another's: opaque copies between the screen's formats, and
// ARGB pictures blended over them, with the very arithmetic the window's pixels have always had.
#pragma once

#include "platform/Rect.h"
#include "platform/pixels/PixelView.h"

namespace riddled::platform::pixels {

// Each draws the part `source` of its picture with that part's top-left pixel at (x, y) of `to`,
// cut to both pictures first: what falls outside either is not drawn.

// Opaque pixels, converted into `to`'s format: 32-bit XRGB into 16-bit by dropping the low bits
// of each channel, a 30-bit screen's into its own format unchanged. From a 16-bit picture only
// into a 16-bit one, from a 30-bit only into a 30-bit one.
void CopyPixels(const PixelView& from, const Rect& source, const PixelView& to, int x, int y);

// ARGB pixels blended over `to`: alpha 0 leaves a pixel as it was, alpha 255 puts the colour
// there as CopyPixels would; between, each channel mixes as straight alpha in `to`'s own depth.
void BlendPixels(const ArgbView& from, const Rect& source, const PixelView& to, int x, int y);

// Black in every format (0), the unused bits clear.
void ClearPixels(const PixelView& to, const Rect& rect);

}  // namespace riddled::platform::pixels
