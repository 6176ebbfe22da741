// The credit line's text: the face fontconfig finds, its lines broken at the wrap width, every
// pixel either the colour or clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/pixels/TextRenderer.h"
#include "resources/Credit.h"

namespace riddled::platform::pixels {
namespace {

const TextStyle kStyle{{"Arial", 21.75f, true, true, 204}, {0, 0, 255}};

TEST(TextRenderer, WrapsTheCreditIntoTwoLinesOfSolidLetters) {
  TextRenderer renderer;
  // Liberation Sans at 29 pixels: lines 33 pixels high, 34 apart.
  const RenderedText text = renderer.Render(resources::CreditText(), kStyle, 29, 433);
  EXPECT_EQ(text.height, 33 + 34);
  EXPECT_LE(text.width, 433 + 8);
  std::set<std::uint32_t> colours(text.argb.begin(), text.argb.end());
  EXPECT_EQ(colours, (std::set<std::uint32_t>{0, 0xff0000ffu}));
  // Letters on both lines.
  const auto row = [&](int y) {
    return std::count(text.argb.begin() + y * text.width, text.argb.begin() + (y + 1) * text.width,
                      0xff0000ffu);
  };
  int first = 0;
  int second = 0;
  for (int y = 0; y < 33; ++y) first += static_cast<int>(row(y));
  for (int y = 34; y < text.height; ++y) second += static_cast<int>(row(y));
  EXPECT_GT(first, 500);
  EXPECT_GT(second, 200);
}

TEST(TextRenderer, KeepsOneLineWhenItFitsAndBreaksAtLineBreaks) {
  TextRenderer renderer;
  EXPECT_EQ(renderer.Render("riddled", kStyle, 29, 433).height, 33);
  EXPECT_EQ(renderer.Render("a\nb\nc", kStyle, 29, 433).height, 33 + 34 * 2);
  // A word longer than the width stays whole on its line.
  EXPECT_EQ(renderer.Render("Программист", kStyle, 29, 20).height, 33);
}

}  // namespace
}  // namespace riddled::platform::pixels
