// Ten thousand shots as fast as the program takes them: no crash, no growing memory, and every
// hole still on the screen at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <vector>

#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/TestDesktop.h"
#include "tests/survive/SurviveSupport.h"

namespace riddled::test {
namespace {

constexpr int kShots = 10000;
// The first shots land here and no later hole touches this corner, so the end shows whether
// the background kept them through thousands of recompositions.
constexpr test::PixelRect kEarlyCorner{704, 528, 320, 240};
constexpr int kEarlyShots = 12;
// Memory is compared from here, once the first-use allocations are done.
constexpr int kWarmUpShots = 200;
// Generous: a leak of even a few hundred bytes a shot would pass this only barely, while a
// leaked frame (3 MiB here) would fail it at once.
constexpr long kAllowedGrowthKiB = 30 * 1024;

bool Overlaps(const test::PixelRect& a, const test::PixelRect& b) {
  return !platform::Intersection(a, b).Empty();
}

// Where each shot lands: spread over the screen by a fixed pseudo-random sequence, never into
// the credit line (drawn over the holes) nor, after the first shots, into the early corner.
class ShotPoints {
 public:
  ShotPoints(int width, int height) : width_(width), height_(height) {}

  // The next point whose hole changes the expected screen, so that its arrival can be seen.
  std::pair<int, int> Next(int shot, const test::RgbImage& expected) {
    if (shot < kEarlyShots) {
      return {kEarlyCorner.x + 40 + 60 * (shot % 4), kEarlyCorner.y + 40 + 70 * (shot / 4)};
    }
    for (;;) {
      const int x = Below(width_);
      const int y = Below(height_);
      const test::PixelRect hole = test::HoleAt(x, y);
      if (!Overlaps(hole, test::kCreditBox) && !Overlaps(hole, kEarlyCorner) &&
          ChangesSomething(expected, x, y)) {
        return {x, y};
      }
    }
  }

 private:
  int Below(int limit) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(limit));
  }
  static bool ChangesSomething(const test::RgbImage& expected, int x, int y) {
    const platform::formats::PixelBuffer& hole = test::HolePicture();
    const test::PixelRect at = test::HoleAt(x, y);
    for (int row = 0; row < hole.height; ++row) {
      for (int column = 0; column < hole.width; ++column) {
        const std::uint32_t pixel = hole.At(column, row);
        if (test::Opaque(pixel) && expected.Has(at.x + column, at.y + row) &&
            expected.At(at.x + column, at.y + row) != test::Rgb(pixel)) {
          return true;
        }
      }
    }
    return false;
  }

  int width_;
  int height_;
  std::uint32_t state_ = 12345;
};

test::RgbImage Crop(const test::RgbImage& image, const test::PixelRect& rect) {
  test::RgbImage part(rect.width, rect.height);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      part.Set(x, y, image.At(rect.x + x, rect.y + y));
    }
  }
  return part;
}

TEST(Soak, TenThousandShotsKeepEveryHoleAndNoMemory) {
  test::TestDesktop desktop({.width = 1024, .height = 768});
  test::RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  const int width = desktop.Probe().Width();
  const int height = desktop.Probe().Height();

  ShotPoints points(width, height);
  long residentAfterWarmUp = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int shot = 0; shot < kShots; ++shot) {
    const auto [x, y] = points.Next(shot, desktop.Expected());
    desktop.Probe().Click(x, y, 1);
    test::StampHole(desktop.Expected(), x, y);
    // The hole shows once the shot is over and painted; only then may the next press come, as
    // presses during a shot are dropped by design.
    const test::PixelRect area = platform::Intersection(test::HoleAt(x, y), {0, 0, width, height});
    const test::RgbImage wanted = Crop(desktop.Expected(), area);
    ASSERT_TRUE(test::WaitUntil([&] { return desktop.Probe().Screen(area) == wanted; }, 5s, 0ms))
        << "shot " << shot << " at (" << x << "," << y << ") left no hole\n"
        << test::Describe(riddled);
    if (shot + 1 == kWarmUpShots) {
      residentAfterWarmUp = riddled.ResidentKiB();
    }
  }
  const auto took = std::chrono::steady_clock::now() - start;
  const long residentAtEnd = riddled.ResidentKiB();
  std::cout << "soak: " << kShots << " shots in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms; resident " << residentAfterWarmUp << " KiB after " << kWarmUpShots
            << " shots, " << residentAtEnd << " KiB after " << kShots << "\n";
  RecordProperty("resident_kib_after_warm_up", std::to_string(residentAfterWarmUp));
  RecordProperty("resident_kib_at_end", std::to_string(residentAtEnd));
  if (test::kFreedMemoryReturns) {
    EXPECT_LT(residentAtEnd - residentAfterWarmUp, kAllowedGrowthKiB);
  }

  // Every hole, the first ones in their corner as much as the last, exactly where it was shot.
  EXPECT_TRUE(desktop.WaitForScreen(desktop.Expected()));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << test::Describe(riddled);
  EXPECT_TRUE(riddled.ProgramStderrLines().empty()) << test::Describe(riddled);
}

}  // namespace
}  // namespace riddled::test
