// Ten thousand shots as fast as the program takes them: no crash, no growing memory, and every
// hole still on the screen at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <vector>

#include "ScreenExpectations.h"
#include "SurviveSupport.h"
#include "TestDesktop.h"

namespace riddled::survive {
namespace {

constexpr int kShots = 10000;
// The first shots land here and no later hole touches this corner, so the end shows whether
// the background kept them through thousands of recompositions.
constexpr e2e::PixelRect kEarlyCorner{704, 528, 320, 240};
constexpr int kEarlyShots = 12;
// Memory is compared from here, once the first-use allocations are done.
constexpr int kWarmUpShots = 200;
// Generous: a leak of even a few hundred bytes a shot would pass this only barely, while a
// leaked frame (3 MiB here) would fail it at once.
constexpr long kAllowedGrowthKiB = 30 * 1024;

bool Overlaps(const e2e::PixelRect& a, const e2e::PixelRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Where shot i lands: spread over the screen by a fixed pseudo-random sequence, never into the
// credit line (drawn over the holes) nor, after the first shots, into the early corner.
std::vector<std::pair<int, int>> ShotPoints(int width, int height) {
  std::vector<std::pair<int, int>> points;
  std::uint32_t state = 12345;
  auto next = [&state](int below) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(below));
  };
  for (int early = 0; early < kEarlyShots; ++early) {
    points.emplace_back(kEarlyCorner.x + 40 + 60 * (early % 4),
                        kEarlyCorner.y + 40 + 70 * (early / 4));
  }
  while (static_cast<int>(points.size()) < kShots) {
    const int x = next(width);
    const int y = next(height);
    const e2e::PixelRect hole = e2e::HoleAt(x, y);
    if (!Overlaps(hole, e2e::kCreditBox) && !Overlaps(hole, kEarlyCorner)) {
      points.emplace_back(x, y);
    }
  }
  return points;
}

TEST(Soak, TenThousandShotsKeepEveryHoleAndNoMemory) {
  e2e::TestDesktop desktop({.width = 1024, .height = 768});
  e2e::RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  const std::optional<e2e::XWindowId> window = desktop.Probe().ViewableWindowOf(riddled.Pid());
  ASSERT_TRUE(window);
  FrameWatch frames(desktop.Probe(), *window);
  frames.Reset();

  const auto points = ShotPoints(desktop.Probe().Width(), desktop.Probe().Height());
  long residentAfterWarmUp = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int shot = 0; shot < kShots; ++shot) {
    const auto [x, y] = points[static_cast<std::size_t>(shot)];
    desktop.Probe().Click(x, y, 1);
    e2e::StampHole(desktop.Expected(), x, y);
    // The shot's one frame: after it the program is waiting again, so no press is lost.
    ASSERT_TRUE(frames.WaitForFrame(5s))
        << "no frame for shot " << shot << " at (" << x << "," << y << ")\n"
        << e2e::Describe(riddled);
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
  EXPECT_LT(residentAtEnd - residentAfterWarmUp, kAllowedGrowthKiB);

  // Every hole, the first ones in their corner as much as the last, exactly where it was shot.
  EXPECT_TRUE(desktop.WaitForScreen(desktop.Expected()));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << e2e::Describe(riddled);
  EXPECT_TRUE(riddled.ProgramStderrLines().empty()) << e2e::Describe(riddled);
}

}  // namespace
}  // namespace riddled::survive
