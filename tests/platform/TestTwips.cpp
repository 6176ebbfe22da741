// Twips to pixels and back: the one rounding rule, and where a hole lands for a pressed pixel.
#include <gtest/gtest.h>

#include "platform/Twips.h"

namespace riddled::platform {
namespace {

TEST(Twips, RoundToTheNearestPixelWithHalvesUp) {
  struct Case {
    float twips;
    int pixels;
  };
  const Case cases[] = {
      {0, 0},     {14, 1},     {15, 1},     {7.4f, 0},   {7.5f, 1},    {-7.4f, 0},
      {-7.5f, 0}, {-7.6f, -1}, {-250, -17}, {1750, 117}, {-1000, -67}, {28800, 1920},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelsFromTwips(c.twips), c.pixels) << c.twips << " twips";
  }
}

TEST(Twips, WholePixelsSurviveTheRoundTrip) {
  for (int pixels = -2000; pixels <= 4000; pixels += 7) {
    EXPECT_EQ(PixelsFromTwips(TwipsFromPixels(pixels)), pixels);
  }
}

// A press at pixel (px, py) moves the hole's top-left corner 240 twips left of and 250 twips
// above the press: 16 pixels left and 16.67, rounded to 17, up. The 32-pixel hole is then centred
// on the pressed pixel's left edge horizontally and one pixel above it vertically.
TEST(Twips, HoleLandsUnderThePressedPixel) {
  for (int px : {0, 1, 16, 17, 500, 1919}) {
    EXPECT_EQ(PixelsFromTwips(TwipsFromPixels(px) - 240.0f), px - 16);
    EXPECT_EQ(PixelsFromTwips(TwipsFromPixels(px) - 250.0f), px - 17);
  }
}

}  // namespace
}  // namespace riddled::platform
