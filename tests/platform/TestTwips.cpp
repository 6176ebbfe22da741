// Twips to pixels and back: the one rounding rule.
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

}  // namespace
}  // namespace riddled::platform
