// The frame painter: a composed picture changes only where its layers lie and shares the
// screen's canvas, each frame sends only what differs from the last, and every part of the
// window draws the same pixels as the whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/pixels/FramePainter.h"
#include "resources/Pictures.h"

namespace riddled::platform::pixels {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;

// A screen of distinct pixels, so that any pixel drawn from the wrong place shows.
std::vector<std::uint32_t> Screen() {
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xffffff;
  }
  return pixels;
}

struct Drawn {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0xdeadbeef);
  PixelView View() {
    return {reinterpret_cast<std::uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 4,
            PixelFormat::Xrgb8888};
  }
};

std::vector<std::uint32_t> Whole(const FramePainter& painter, const Frame& frame) {
  Drawn drawn;
  painter.Draw(frame, drawn.View(), 0, 0);
  return drawn.pixels;
}

class FramePainterTest : public ::testing::Test {
 protected:
  FramePainterTest() {
    const std::vector<std::uint32_t> screen = Screen();
    background_ = painter_.ScreenPicture(
        {reinterpret_cast<const std::uint8_t*>(screen.data()), screen.size() * 4}, kWidth * 4);
    hole_ = painter_.LoadPicture(resources::HolePicture());
  }
  Layer Of(const PicturePtr& picture, int x, int y) const {
    return {picture.get(), x, y, 1000, 1000};
  }

  FramePainter painter_{kWidth, kHeight, PixelFormat::Xrgb8888, 1.0f};
  PicturePtr background_;
  PicturePtr hole_;
};

// A shot: the hole composed into the background, which then replaces it, as the program does.
TEST_F(FramePainterTest, ComposedShotChangesOnlyTheHolesRectangle) {
  Frame first{Of(background_, 0, 0)};
  ASSERT_EQ(painter_.Changes(first), (std::vector<Rect>{{0, 0, kWidth, kHeight}}));
  const std::vector<std::uint32_t> plain = Whole(painter_, first);

  // Cut by the right edge: only the part inside the window is stamped.
  const Frame withHole{Of(background_, 0, 0), Of(hole_, 180, 40)};
  const std::vector<std::uint32_t> expected = Whole(painter_, withHole);
  PicturePtr composed = painter_.Compose(withHole);
  background_.reset();
  const Frame next{Of(composed, 0, 0)};
  EXPECT_EQ(painter_.Changes(next), (std::vector<Rect>{{180, 40, 20, 32}}));
  EXPECT_EQ(Whole(painter_, next), expected);
  EXPECT_NE(expected, plain);
  // Nothing changed since: nothing to send.
  EXPECT_TRUE(painter_.Changes(next).empty());
  painter_.Lost();
  EXPECT_EQ(painter_.Changes(next), (std::vector<Rect>{{0, 0, kWidth, kHeight}}));
}

// While the picture it was composed from is still shown, the composed one keeps its own copy:
// neither shows the other's pixels.
TEST_F(FramePainterTest, ComposedPictureLeavesTheOneStillShownAsItWas) {
  const Frame first{Of(background_, 0, 0)};
  const std::vector<std::uint32_t> plain = Whole(painter_, first);
  const Frame withHole{Of(background_, 0, 0), Of(hole_, 50, 50)};
  const std::vector<std::uint32_t> expected = Whole(painter_, withHole);
  PicturePtr composed = painter_.Compose(withHole);
  EXPECT_EQ(Whole(painter_, {Of(composed, 0, 0)}), expected);
  EXPECT_EQ(Whole(painter_, first), plain);
}

// A band of the window, as the X11 output draws it, holds the same pixels as the whole frame
// there; and a frame with no screen-sized picture at the bottom has a black ground.
TEST_F(FramePainterTest, BandsDrawWhatTheWholeFrameDraws) {
  for (const Frame& frame :
       {Frame{Of(background_, 0, 0), Of(hole_, 10, 100)}, Frame{Of(hole_, 60, 20)}}) {
    const std::vector<std::uint32_t> whole = Whole(painter_, frame);
    std::vector<std::uint32_t> band(kWidth * 30, 0x12345678);
    painter_.Draw(frame,
                  {reinterpret_cast<std::uint8_t*>(band.data()), kWidth, 30, kWidth * 4,
                   PixelFormat::Xrgb8888},
                  0, 90);
    EXPECT_EQ(0, std::memcmp(band.data(), whole.data() + 90 * kWidth, band.size() * 4));
  }
  EXPECT_EQ(Whole(painter_, {Of(hole_, 60, 20)})[0], 0u);
}

// The X11 output's shortcut: the bottom picture's own pixels shown as they are, then only what
// lies over them drawn on top, end as the whole frame; frames whose bottom is not the window's
// own pixels offer none.
TEST_F(FramePainterTest, BottomPixelsWithWhatLiesOverThemDrawTheWholeFrame) {
  const Frame frame{Of(background_, 0, 0), Of(hole_, 180, 40), Of(hole_, 20, 10)};
  const std::optional<PixelView> bottom = painter_.BottomPixels(frame, PixelFormat::Xrgb8888);
  ASSERT_TRUE(bottom);
  const Rect part{0, 20, kWidth, 60};
  Drawn drawn;
  for (int y = part.y; y < part.y + part.height; ++y) {
    std::memcpy(drawn.View().Row(y), bottom->Row(y), static_cast<std::size_t>(kWidth) * 4);
  }
  // The second hole lies partly above the part and the first partly right of the window.
  const std::vector<Rect> over = painter_.OverBottom(frame, part);
  EXPECT_EQ(over, (std::vector<Rect>{{180, 40, 20, 32}, {20, 20, 32, 22}}));
  for (const Rect& rect : over) {
    PixelView target = drawn.View();
    target.data = target.Row(rect.y) + static_cast<std::ptrdiff_t>(rect.x) * 4;
    target.width = rect.width;
    target.height = rect.height;
    painter_.Draw(frame, target, rect.x, rect.y);
  }
  const std::vector<std::uint32_t> whole = Whole(painter_, frame);
  EXPECT_EQ(0, std::memcmp(drawn.pixels.data() + part.y * kWidth, whole.data() + part.y * kWidth,
                           static_cast<std::size_t>(part.height) * kWidth * 4));

  EXPECT_FALSE(painter_.BottomPixels(frame, PixelFormat::Rgb565));
  EXPECT_FALSE(
      painter_.BottomPixels({Of(hole_, 0, 0), Of(background_, 0, 0)}, PixelFormat::Xrgb8888));
  EXPECT_FALSE(painter_.BottomPixels({Of(background_, 1, 0)}, PixelFormat::Xrgb8888));
}

}  // namespace
}  // namespace riddled::platform::pixels
