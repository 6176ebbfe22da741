// Twips and pixels: the forms layer measures everything in twips, the screen in its own pixels.
#pragma once

#include <cmath>

namespace riddled::platform {

// The layout counts 15 twips to a logical pixel: the 32-pixel hole fills its 480-twip object.
// A display's scale says how many of its own pixels make one logical pixel (2 at 200 %), so at
// scale 1.5 a screen pixel is 10 twips. Every pixel below is a screen pixel.
inline constexpr float kTwipsPerLogicalPixel = 15.0f;

// Twips per screen pixel: 15 at scale 1, 12 at 1.25, 10 at 1.5, 7.5 at 2, all exact in a float.
constexpr float TwipsPerPixel(float scale) { return kTwipsPerLogicalPixel / scale; }

// A pixel position in twips is the position of its top-left corner, so pixel 3 is 45 twips.
constexpr float TwipsFromPixels(int pixels, float scale) {
  return static_cast<float>(pixels) * TwipsPerPixel(scale);
}

// Twips become the nearest whole pixel, halves rounding up (towards +infinity) on both sides of
// zero, so an object moved by a whole number of pixels never jitters by one. This is the one
// place where twips are rounded.
inline int PixelsFromTwips(float twips, float scale) {
  return static_cast<int>(std::floor(twips / TwipsPerPixel(scale) + 0.5f));
}

// The screen pixels a length of logical pixels covers: a 32-pixel picture is 48 at scale 1.5.
// Rounded as twips are, so a picture enlarged to this fills exactly the box its twips give.
inline int PixelsFromLogical(int logicalPixels, float scale) {
  return PixelsFromTwips(static_cast<float>(logicalPixels) * kTwipsPerLogicalPixel, scale);
}

// A display's scale as the layout takes it. In steps of 1/120, the steps Wayland's scales come
// in, so that a scale measured as 1280 / 853 pixels is 1.5; from 1, since the carried 32-pixel
// pictures would lose their one-pixel lines if they shrank, to 8, past every scale a system offers.
inline float LayoutScale(float measured) {
  if (!(measured >= 1.0f)) {  // also NaN
    return 1.0f;
  }
  return std::fmin(std::round(measured * 120.0f) / 120.0f, 8.0f);
}

}  // namespace riddled::platform
