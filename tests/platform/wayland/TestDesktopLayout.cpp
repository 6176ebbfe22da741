// Where each output's part lies in the window's frame, and which frame pixel a press lands on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wayland/DesktopLayout.h"

namespace riddled::platform::wayland {
namespace {

TEST(DesktopLayout, GivesEveryOutputItsOwnPixelsWithoutOverlap) {
  const struct {
    const char* name;
    std::vector<OutputPlace> outputs;
    std::vector<Rect> parts;
    int width;
    int height;
    float scale;
  } cases[] = {
      {"one output at scale 1",
       {{{0, 0, 1280, 720}, 1280, 720, 1.0f}},
       {{0, 0, 1280, 720}},
       1280,
       720,
       1.0f},
      {"one at 1.5, its logical size whole",
       {{{0, 0, 1280, 800}, 1920, 1200, 1.5f}},
       {{0, 0, 1920, 1200}},
       1920,
       1200,
       1.5f},
      // The scale-2 output's part starts where its logical place lies at scale 2; the scale-1
      // one keeps its 1280 pixels, and a gap no output shows lies between.
      {"scale 1 beside scale 2",
       {{{0, 0, 1280, 720}, 1280, 720, 1.0f}, {{1280, 0, 1280, 720}, 2560, 1440, 2.0f}},
       {{0, 0, 1280, 720}, {2560, 0, 2560, 1440}},
       5120,
       1440,
       1.0f},
      // The layout scale is that of the output at the desktop's top-left corner, where the
      // credit line is.
      {"scale 2 left of scale 1",
       {{{0, 0, 1280, 720}, 2560, 1440, 2.0f}, {{1280, 0, 1280, 720}, 1280, 720, 1.0f}},
       {{0, 0, 2560, 1440}, {2560, 0, 1280, 720}},
       3840,
       1440,
       2.0f},
      // GNOME's usual layout: the desktop's coordinates are the outputs' own pixels, so the
      // parts lie where the outputs do, with no gap; the scale is still the output's own.
      {"scale 1 beside scale 2, the desktop in the outputs' pixels",
       {{{0, 0, 1280, 720}, 1280, 720, 1.0f}, {{1280, 0, 2560, 1440}, 2560, 1440, 2.0f}},
       {{0, 0, 1280, 720}, {1280, 0, 2560, 1440}},
       3840,
       1440,
       1.0f},
      {"scale 2 left of scale 1, the desktop in the outputs' pixels",
       {{{0, 0, 2560, 1440}, 2560, 1440, 2.0f}, {{2560, 0, 1280, 720}, 1280, 720, 1.0f}},
       {{0, 0, 2560, 1440}, {2560, 0, 1280, 720}},
       3840,
       1440,
       2.0f},
      {"a layout that does not start at 0,0",
       {{{-1280, 0, 1280, 720}, 1280, 720, 1.0f}, {{0, 0, 1920, 1080}, 1920, 1080, 1.0f}},
       {{0, 0, 1280, 720}, {1280, 0, 1920, 1080}},
       3200,
       1080,
       1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DesktopLayout layout = LayOut(c.outputs);
    EXPECT_EQ(layout.parts, c.parts);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_FLOAT_EQ(layout.scale, c.scale);
    for (std::size_t a = 0; a < layout.parts.size(); ++a) {
      for (std::size_t b = a + 1; b < layout.parts.size(); ++b) {
        EXPECT_TRUE(Intersection(layout.parts[a], layout.parts[b]).Empty()) << a << " and " << b;
      }
    }
  }
}

TEST(DesktopLayout, PutsAPressOnTheFramePixelWhereItsSurfacePointStarts) {
  const struct {
    const char* name;
    Rect part;
    int surfaceWidth;
    int surfaceHeight;
    double x;
    double y;
    PixelPoint expected;
  } cases[] = {
      {"scale 1", {0, 0, 1280, 720}, 1280, 720, 640.0, 360.0, {640, 360}},
      {"scale 2, in the frame's right part",
       {2560, 0, 2560, 1440},
       1280,
       720,
       10.5,
       20.0,
       {2581, 40}},
      {"scale 2, the desktop in the outputs' pixels",
       {1280, 0, 2560, 1440},
       1280,
       720,
       10.5,
       20.0,
       {1301, 40}},
      {"scale 1.5", {0, 0, 1920, 1200}, 1280, 800, 101.0, 33.0, {151, 49}},
      {"the far edge stays inside", {0, 0, 1280, 720}, 1280, 720, 1280.0, 720.0, {1279, 719}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FramePoint(c.part, c.surfaceWidth, c.surfaceHeight, c.x, c.y), c.expected);
  }
}

}  // namespace
}  // namespace riddled::platform::wayland
