// What the screen should show: the frozen desktop, the holes shot into it, the credit line.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/formats/PixelBuffer.h"
#include "tests/support/IconPicture.h"
#include "tests/support/RgbImage.h"
#include "tests/support/ScreenProbe.h"

namespace riddled::test {

// The credit line's box: at (16, 16), 433×81 pixels. Its letters are drawn over everything, so
// what lies inside it is never compared pixel for pixel.
inline constexpr PixelRect kCreditBox{16, 16, 433, 81};

// The same box on a display of the given scale (2 at 200 %): 240 twips from the corner and
// 6495 × 1215 twips large, at 15 / scale twips a pixel.
PixelRect CreditBox(float scale);

// The program's two pictures, decoded.
const platform::formats::PixelBuffer& HolePicture();
const platform::formats::PixelBuffer& GunSightPicture();

// Where a press's hole lands: its 32×32 picture's top-left corner is 16 pixels left of and 17
// above the pixel pressed (the program puts the hole's centre 10 twips, under a pixel, above
// the point hit, and rounds halves up).
// On a display of another scale the hole is 32 × scale pixels a side, its top-left corner 16 ×
// scale pixels left of the press and 250 twips above it, so that its centre is where the gun
// sight's is, and each of its pixels shows the hole picture's pixel nearest to its own centre.
PixelRect HoleAt(int pressX, int pressY, float scale = 1);

// Draws the hole for a press at (pressX, pressY) into a picture of the screen: black or white
// where the hole is opaque, the screen unchanged where it is transparent, clipped at the edges.
// With `own`, into a picture of the screen's own pixels, each of the hole's colours as `own`
// gives it (ScreenProbe::OwnColour).
void StampHole(RgbImage& screen, int pressX, int pressY, float scale = 1,
               const std::function<std::uint32_t(std::uint32_t)>& own = {});

// Whether two pictures of the screen agree everywhere outside the excluded box; on failure the
// message counts the differences and shows the first few.
::testing::AssertionResult SameOutside(const RgbImage& actual, const RgbImage& expected,
                                       const PixelRect& excluded = kCreditBox);

// Whether two pictures of the screen agree everywhere inside the box.
::testing::AssertionResult SameInside(const RgbImage& actual, const RgbImage& expected,
                                      const PixelRect& box);

// How many of the box's pixels are the credit line's blue or close to it.
int BluePixelsIn(const RgbImage& screen, const PixelRect& box = kCreditBox);

// Whether the pointer's picture is exactly the gun sight, hot spot (16, 16) included; on a
// display of another scale, the gun sight enlarged as the hole is, hot spot at its centre.
::testing::AssertionResult IsGunSight(const PointerImage& pointer, float scale = 1);

}  // namespace riddled::test
