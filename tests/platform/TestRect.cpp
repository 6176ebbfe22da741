// The part two rectangles share, and the part of a layer that shows: what every back end draws.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/Frame.h"
#include "platform/Rect.h"
#include "platform/fake/FakePlatform.h"

namespace riddled::platform {

// GoogleTest finds this through the namespace of its argument, so it has to stand beside Rect and
// outside the unnamed namespace below. A failed comparison then prints the four numbers in the
// order the cases write them.
void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

namespace {

TEST(Rect, IntersectionIsTheSharedPartOrEmpty) {
  struct Case {
    const char* name;
    Rect a;
    Rect b;
    // Compared in full even when nothing is shared: the position is the larger left and the larger
    // top, and a size that would be negative becomes 0. For "apart", x is 50 and the nearer right
    // edge is 10, so a width of -40 turns into 0.
    Rect shared;
  };
  const Case cases[] = {
      {"inside", {10, 20, 30, 40}, {0, 0, 100, 100}, {10, 20, 30, 40}},
      {"around", {0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {"over the left edge", {-16, 5, 32, 32}, {0, 0, 640, 480}, {0, 5, 16, 32}},
      {"over the bottom right corner", {630, 470, 32, 32}, {0, 0, 640, 480}, {630, 470, 10, 10}},
      {"touching, not overlapping", {0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 10}},
      {"apart", {0, 0, 10, 10}, {50, 50, 10, 10}, {50, 50, 0, 0}},
      {"empty one", {5, 5, 0, 0}, {0, 0, 100, 100}, {5, 5, 0, 0}},
      {"negative size", {5, 5, -3, 10}, {0, 0, 100, 100}, {5, 5, 0, 10}},
      {"desktop left of the origin",
       {-1920, 0, 1920, 1080},
       {-1920, 0, 3840, 1080},
       {-1920, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Intersection(c.a, c.b), c.shared) << c.name;
    // The result must not depend on which rectangle comes first.
    EXPECT_EQ(Intersection(c.b, c.a), c.shared) << c.name << ", the other way round";
  }
}

TEST(Rect, EmptyAndContains) {
  // One side of zero or less is enough to be empty, whatever the other is.
  EXPECT_TRUE((Rect{3, 3, 0, 5}).Empty());
  EXPECT_TRUE((Rect{3, 3, 5, -1}).Empty());
  EXPECT_FALSE((Rect{3, 3, 1, 1}).Empty());
  // Covers columns 10 and 11 and rows 20 to 22.
  const Rect box{10, 20, 2, 3};
  EXPECT_TRUE(box.Contains(10, 20));
  EXPECT_TRUE(box.Contains(11, 22));
  EXPECT_FALSE(box.Contains(12, 20)) << "the right edge is outside";
  EXPECT_FALSE(box.Contains(10, 23)) << "the bottom edge is outside";
  EXPECT_FALSE(box.Contains(9, 21));
}

// A layer shows its picture cut to its object's box, never more than the picture itself as it
// is drawn: a picture of screen pixels as it is, one in logical pixels enlarged to the scale.
TEST(Rect, LayerShowsItsPictureCutToItsBox) {
  struct Case {
    const char* name;
    int pictureWidth;
    int pictureHeight;
    // Its picture is null in the table, because the loop makes one from this case's size.
    Layer layer;
    Rect shown;
    bool logical = false;
    // The window's scale. It enlarges a logical picture only when the layer has no part of its
    // own: on a part at 2 in a window at 1, 32 logical pixels become 64. The part also cuts: 433
    // screen pixels from x 1200 reach 1633, and 353 of them lie right of the part's edge at 1280.
    float scale = 1;
  };
  // A case a line, as far as they fit.
  // clang-format off
  const Case cases[] = {
      {"box bigger than the picture", 32, 32, {nullptr, 100, 50, 480, 480}, {100, 50, 32, 32}},
      {"box smaller than the picture", 433, 81, {nullptr, 16, 16, 200, 40}, {16, 16, 200, 40}},
      {"off the window's left and top", 32, 32, {nullptr, -16, -17, 32, 32}, {-16, -17, 32, 32}},
      {"no box", 32, 32, {nullptr, 7, 9, 0, 0}, {7, 9, 0, 0}},
      {"a box of negative size", 32, 32, {nullptr, 7, 9, -4, 10}, {7, 9, 0, 10}},
      {"screen pixels at scale 2", 640, 480, {nullptr, 0, 0, 1280, 960}, {0, 0, 640, 480}, false,
       2},
      {"logical pixels at scale 1.5", 32, 32, {nullptr, 10, 20, 480, 480}, {10, 20, 48, 48}, true,
       1.5f},
      {"logical pixels at scale 2, cut to the box", 32, 32, {nullptr, 10, 20, 40, 100},
       {10, 20, 40, 64}, true, 2},
      {"logical pixels on a part at scale 2 of a window at 1", 32, 32,
       {nullptr, 1300, 20, 480, 480, WindowPart{{1280, 0, 2560, 1440}, 2}}, {1300, 20, 64, 64},
       true, 1},
      {"cut on the left and top by its part", 32, 32,
       {nullptr, 1270, -10, 480, 480, WindowPart{{1280, 0, 2560, 1440}, 2}}, {1280, 0, 54, 54},
       true, 1},
      {"screen pixels on a part cut to it", 433, 81,
       {nullptr, 1200, 16, 6495, 1215, WindowPart{{1280, 0, 1280, 720}, 1}}, {1280, 16, 353, 81},
       false, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Declared before the layer, which keeps only a pointer to it.
    const fake::FakePicture picture("picture", c.pictureWidth, c.pictureHeight, {}, c.logical);
    Layer layer = c.layer;
    layer.picture = &picture;
    EXPECT_EQ(layer.Shown(c.scale), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace riddled::platform
