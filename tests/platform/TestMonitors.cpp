// Where a point of the window goes so that a monitor shows it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Monitors.h"

namespace riddled::platform {
namespace {

struct PlaceCase {
  const char* name;
  std::vector<Rect> monitors;
  PixelPoint point;
  PixelPoint expected;
};

TEST(PlaceOnAMonitor, KeepsShownPointsAndMovesOthersToTheNearestMonitor) {
  const std::vector<Rect> side{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  // The left monitor lower than the right: the window's top-left corner is in a dead area.
  const std::vector<Rect> lowerLeft{{0, 360, 1280, 720}, {1280, 0, 1920, 1080}};
  const PlaceCase cases[] = {
      {"no monitors", {}, {16, 16}, {16, 16}},
      {"one monitor", {{0, 0, 1280, 720}}, {16, 16}, {16, 16}},
      {"on the first of two", side, {16, 16}, {16, 16}},
      {"on the second of two", side, {2000, 40}, {2000, 40}},
      {"on the last pixel", side, {3839, 1079}, {3839, 1079}},
      // 344 pixels above the left monitor, 1264 left of the right one.
      {"above the lower monitor", lowerLeft, {16, 16}, {16, 376}},
      {"nearer the other monitor",
       {{0, 1000, 400, 400}, {400, 0, 2000, 1400}},
       {16, 16},
       {416, 16}},
      // Equally near: the first the window system lists.
      {"equally near", {{100, 0, 50, 50}, {0, 100, 50, 50}}, {0, 0}, {100, 0}},
      // A monitor of no size shows nothing.
      {"empty monitor", {{0, 0, 0, 0}, {500, 500, 100, 100}}, {0, 0}, {500, 500}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceOnAMonitor(c.monitors, c.point), c.expected);
  }
}

}  // namespace
}  // namespace riddled::platform
