// Twips and pixels: the forms layer measures everything in twips, the screen in pixels.
#pragma once

#include <cmath>

namespace riddled::platform {

// The layout counts 15 twips to a logical pixel: the 32-pixel hole fills its 480-twip object.
inline constexpr float kTwipsPerPixel = 15.0f;

// A pixel position in twips is the position of its top-left corner, so pixel 3 is 45 twips.
constexpr float TwipsFromPixels(int pixels) { return static_cast<float>(pixels) * kTwipsPerPixel; }

// Twips become the nearest whole pixel, halves rounding up (towards +infinity) on both sides of
// zero, so an object moved by a whole number of pixels never jitters by one. This is the one
// place where twips are rounded.
inline int PixelsFromTwips(float twips) {
  return static_cast<int>(std::floor(twips / kTwipsPerPixel + 0.5f));
}

}  // namespace riddled::platform
