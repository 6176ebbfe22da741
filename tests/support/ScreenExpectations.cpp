// What the screen should show: the frozen desktop, the holes shot into it, the credit line.
#include "tests/support/ScreenExpectations.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/formats/IconFile.h"
#include "resources/Pictures.h"
#include "tests/support/ScreenProbe.h"

namespace riddled::test {

namespace {

// Pads to six digits, so 0xff prints as 0000ff; a pointer's pixel with its alpha prints all eight.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06x", value);
  return text;
}

// Compares the pixels of `area` that both pictures have, except those in `excluded`; a failure
// counts the differences and names the first few.
::testing::AssertionResult SameIn(const RgbImage& actual, const RgbImage& expected,
                                  const PixelRect& area, const PixelRect& excluded,
                                  const char* where) {
  long differences = 0;
  std::ostringstream first;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      // Has must come before At, which does no bounds check of its own. A pixel that either
      // picture lacks is passed over, not counted as a difference.
      if (excluded.Contains(x, y) || !actual.Has(x, y) || !expected.Has(x, y) ||
          actual.At(x, y) == expected.At(x, y)) {
        continue;
      }
      // Counting goes on past the eighth difference, so the message gives the true total while its
      // list stays short.
      if (++differences <= 8) {
        first << " (" << x << "," << y << ") is " << Hex(actual.At(x, y)) << " not "
              << Hex(expected.At(x, y)) << ";";
      }
    }
  }
  if (differences == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << differences << " pixels differ " << where << ":" << first.str();
}

// Twips to pixels as a form rounds them: to the nearest, halves up.
int Pixels(float twips, float scale) {
  // The floor matters for offsets left of or above a point: -250 twips at scale 1 is -16.67, plus
  // a half -16.17, and floor gives -17 where a bare cast would give -16.
  return static_cast<int>(std::floor(twips * scale / 15.0f + 0.5f));
}

// The pixel of a 32-pixel picture under the centre of pixel `at` of its enlarged copy.
int SourceOf(int at, int side) { return (2 * at + 1) * 32 / (2 * side); }

}  // namespace

// Corner and size are rounded separately. At scale 1 this equals kCreditBox; at 1.5 it is (24, 24)
// and 650×122, since 649.5 and 121.5 both round up.
PixelRect CreditBox(float scale) {
  return {Pixels(240, scale), Pixels(240, scale), Pixels(6495, scale), Pixels(1215, scale)};
}

// Decoded at the first call and kept for the rest of the run, so callers may hold on to the
// reference.
const platform::formats::PixelBuffer& HolePicture() {
  static const platform::formats::PixelBuffer picture =
      platform::formats::DecodeIcon(resources::HolePicture());
  return picture;
}

const platform::formats::PixelBuffer& GunSightPicture() {
  static const platform::formats::PixelBuffer picture =
      platform::formats::DecodeIcon(resources::GunSightPicture());
  return picture;
}

// A press at (100, 100) at scale 1 gives the 32-pixel square at (84, 83). The offsets are rounded
// before they are added, so the hole keeps the same place relative to every press.
PixelRect HoleAt(int pressX, int pressY, float scale) {
  const int side = Pixels(480, scale);
  return {pressX + Pixels(-240, scale), pressY + Pixels(-250, scale), side, side};
}

// Walks the enlarged hole's pixels and looks up the source of each, so no gaps appear at scales
// above 1. Stamping in the order of the shots lets a later hole cover an earlier one.
void StampHole(RgbImage& screen, int pressX, int pressY, float scale,
               const std::function<std::uint32_t(std::uint32_t)>& own) {
  const platform::formats::PixelBuffer& hole = HolePicture();
  const PixelRect at = HoleAt(pressX, pressY, scale);
  for (int y = 0; y < at.height; ++y) {
    for (int x = 0; x < at.width; ++x) {
      // SourceOf samples at pixel centres: with a side of 64, pixels 0 and 1 both take source 0
      // and pixel 2 takes source 1; with a side of 32 each pixel takes its own.
      const std::uint32_t pixel = hole.At(SourceOf(x, at.width), SourceOf(y, at.height));
      // Set does not check its coordinates, so this test is what clips a hole at the screen's
      // edge.
      if (Opaque(pixel) && screen.Has(at.x + x, at.y + y)) {
        screen.Set(at.x + x, at.y + y, own ? own(Rgb(pixel)) : Rgb(pixel));
      }
    }
  }
}

::testing::AssertionResult SameOutside(const RgbImage& actual, const RgbImage& expected,
                                       const PixelRect& excluded) {
  // Sizes are compared first because SameIn skips pixels that one picture lacks; a smaller screen
  // could otherwise pass as equal.
  if (actual.width != expected.width || actual.height != expected.height) {
    return ::testing::AssertionFailure()
           << "the screen is " << actual.width << "x" << actual.height << ", expected "
           << expected.width << "x" << expected.height;
  }
  return SameIn(actual, expected, {0, 0, actual.width, actual.height}, excluded,
                "outside the credit box");
}

::testing::AssertionResult SameInside(const RgbImage& actual, const RgbImage& expected,
                                      const PixelRect& box) {
  return SameIn(actual, expected, box, {}, "in the box");
}

int BluePixelsIn(const RgbImage& screen, const PixelRect& box) {
  int count = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (screen.Has(x, y)) {
        const std::uint32_t pixel = screen.At(x, y);
        // The limits leave room for softened letter edges: 0x2020f0 counts, 0x4040ff does not, as
        // its red of 64 is over 60.
        count += Blue(pixel) >= 200 && Red(pixel) <= 60 && Green(pixel) <= 60;
      }
    }
  }
  return count;
}

::testing::AssertionResult IsGunSight(const PointerImage& pointer, float scale) {
  const platform::formats::PixelBuffer& sight = GunSightPicture();
  const int side = Pixels(480, scale);
  // The size is settled before any pixel is read, because the loop below indexes the pointer's
  // pixels by the gun sight's side.
  if (pointer.width != side || pointer.height != side || pointer.xhot != side / 2 ||
      pointer.yhot != side / 2) {
    return ::testing::AssertionFailure()
           << "the pointer is " << pointer.width << "x" << pointer.height
           << " with its hot spot at (" << pointer.xhot << "," << pointer.yhot << "), not the "
           << side << "x" << side << " gun sight at (" << side / 2 << "," << side / 2 << ")";
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const std::uint32_t got = pointer.argb[static_cast<std::size_t>(y * pointer.width + x)];
      // All 32 bits are compared, so a wrong top byte fails as surely as a wrong colour.
      const std::uint32_t expected = PointerArgb(sight.At(SourceOf(x, side), SourceOf(y, side)));
      if (got != expected) {
        return ::testing::AssertionFailure()
               << "pointer pixel (" << x << "," << y << ") is " << Hex(got)
               << ", the gun sight's is " << Hex(expected);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace riddled::test
