// Tests that text art turns into the right bits of an .ico file, and that bad art is refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "resources/IconEncoder.h"

namespace riddled::resources {
namespace {

constexpr std::string_view kClearLine = "................................";

IconArt ClearArt() {
  IconArt art;
  art.fill(kClearLine);
  return art;
}

// One black pixel in the top left corner and one white pixel in the top right corner pin down
// the row order (bottom row first), the bit order (leftmost pixel in the high bit) and which
// of the two bitmaps each kind of pixel lands in.
TEST(IconEncoder, PlacesCornerPixelsInTheLastStoredRow) {
  const std::string top = "#..............................o";
  IconArt art = ClearArt();
  art[0] = top;
  const IconFile file = EncodeIcon(art);

  constexpr std::size_t kColours = 70;
  constexpr std::size_t kMask = 198;
  for (std::size_t i = 0; i < 128; ++i) {
    SCOPED_TRACE("bitmap byte " + std::to_string(i));
    const bool top_row = i >= 124;
    EXPECT_EQ(file[kColours + i], top_row && i == 127 ? 0x01 : 0x00);
    const std::uint8_t mask = top_row && i == 124 ? 0x7F : (top_row && i == 127 ? 0xFE : 0xFF);
    EXPECT_EQ(file[kMask + i], mask);
  }
}

TEST(IconEncoder, RefusesMalformedArt) {
  struct Case {
    const char* what;
    std::string line;
  };
  const Case cases[] = {
      {"a line one pixel short", std::string(31, '.')},
      {"a line one pixel long", std::string(33, '.')},
      {"an empty line", ""},
      {"an unknown pixel character", std::string(31, '.') + "x"},
      {"a space for a transparent pixel", std::string(16, '.') + " " + std::string(15, '.')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IconArt art = ClearArt();
    art[17] = c.line;
    EXPECT_THROW(EncodeIcon(art), std::invalid_argument);
  }
}

}  // namespace
}  // namespace riddled::resources
