// Twips to screen pixels and back at the display scales people use: the one rounding rule, and
// the scale a measured ratio is taken as.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/TextStyle.h"
#include "platform/Twips.h"

namespace riddled::platform {
namespace {

constexpr float kScales[] = {1.0f, 1.25f, 1.5f, 2.0f};

TEST(Twips, RoundToTheNearestPixelWithHalvesUpAtEveryScale) {
  struct Case {
    float twips;
    float scale;
    int pixels;
  };
  const Case cases[] = {
      // 15 twips to a pixel.
      {0, 1, 0},
      {14, 1, 1},
      {15, 1, 1},
      {7.4f, 1, 0},
      {7.5f, 1, 1},
      {-7.4f, 1, 0},
      {-7.5f, 1, 0},
      {-7.6f, 1, -1},
      {-250, 1, -17},
      {1750, 1, 117},
      {-1000, 1, -67},
      {28800, 1, 1920},
      // 12 twips to a pixel.
      {6, 1.25f, 1},
      {5.9f, 1.25f, 0},
      {-6, 1.25f, 0},
      {-6.1f, 1.25f, -1},
      {480, 1.25f, 40},
      {-1000, 1.25f, -83},
      {28800, 1.25f, 2400},
      // 10 twips to a pixel: 21.75 points (435 twips) are 43.5 pixels, and halves go up.
      {5, 1.5f, 1},
      {-5, 1.5f, 0},
      {480, 1.5f, 48},
      {-250, 1.5f, -25},
      {435, 1.5f, 44},
      {6495, 1.5f, 650},
      // 7.5 twips to a pixel.
      {3.75f, 2, 1},
      {-3.75f, 2, 0},
      {480, 2, 64},
      {-250, 2, -33},
      {435, 2, 58},
      {6495, 2, 866},
      {1215, 2, 162},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelsFromTwips(c.twips, c.scale), c.pixels) << c.twips << " twips at " << c.scale;
  }
}

TEST(Twips, WholePixelsSurviveTheRoundTripAtEveryScale) {
  for (float scale : kScales) {
    for (int pixels = -2000; pixels <= 8000; pixels += 7) {
      EXPECT_EQ(PixelsFromTwips(TwipsFromPixels(pixels, scale), scale), pixels)
          << pixels << " at " << scale;
    }
  }
}

TEST(Twips, TheCreditsLettersGrowWithTheScale) {
  const Font credit{
      .name = "Arial", .points = 21.75f, .bold = true, .italic = true, .charset = 204};
  const struct {
    float scale;
    int pixels;
  } cases[] = {{1, 29}, {1.25f, 36}, {1.5f, 44}, {2, 58}};
  for (const auto& c : cases) {
    EXPECT_EQ(FontPixels(credit, c.scale), c.pixels) << c.scale;
  }
}

TEST(Twips, AMeasuredScaleIsTakenInStepsOfAHundredAndTwentiethFromOneToEight) {
  const struct {
    float measured;
    float scale;
  } cases[] = {
      {1, 1},
      {1280.0f / 853.0f, 1.5f},  // a 1280-pixel output at 1.5 is 853 logical pixels wide
      {1280.0f / 1024.0f, 1.25f},
      {2, 2},
      {100.0f / 96.0f, 125.0f / 120.0f},
      {0.75f, 1},  // Xft.dpi 72
      {0, 1},
      {std::nanf(""), 1},
      {20, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LayoutScale(c.measured), c.scale) << c.measured;
  }
}

}  // namespace
}  // namespace riddled::platform
