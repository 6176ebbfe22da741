// The carried pictures enlarged to a display's scale: every pixel a copy of one source pixel,
// transparency and colour alike, at 2 as whole blocks and at 1.25 and 1.5 as the nearest one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/formats/EnlargeIcon.h"
#include "resources/Pictures.h"

namespace riddled::platform::formats {
namespace {

// Small pictures as text, as the program's own are drawn: '#' black, 'o' white, '.' clear.
using Art = std::vector<std::string>;

void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t Get(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    value |= static_cast<std::uint32_t>(bytes.at(at + static_cast<std::size_t>(i))) << (8 * i);
  }
  return value;
}

// A one-bit .ico of the art, laid out as the program's pictures are.
std::vector<std::uint8_t> IconOf(const Art& art) {
  const int width = static_cast<int>(art[0].size());
  const int height = static_cast<int>(art.size());
  const std::size_t row = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  const std::size_t bitmap = row * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> ico(22 + 40 + 8 + 2 * bitmap, 0);
  Put(ico, 2, 1, 2);
  Put(ico, 4, 1, 2);
  ico[6] = static_cast<std::uint8_t>(width);
  ico[7] = static_cast<std::uint8_t>(height);
  ico[8] = 2;
  Put(ico, 10, 1, 2);
  Put(ico, 12, 1, 2);
  Put(ico, 14, static_cast<std::uint32_t>(ico.size() - 22), 4);
  Put(ico, 18, 22, 4);
  Put(ico, 22, 40, 4);
  Put(ico, 26, static_cast<std::uint32_t>(width), 4);
  Put(ico, 30, static_cast<std::uint32_t>(2 * height), 4);
  Put(ico, 34, 1, 2);
  Put(ico, 36, 1, 2);
  Put(ico, 66, 0xffffff, 3);  // palette entry 1 is white
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t byte = static_cast<std::size_t>(height - 1 - y) * row + x / 8;
      const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
      const char pixel = art[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (pixel == 'o') ico[70 + byte] |= bit;
      if (pixel == '.') ico[70 + bitmap + byte] |= bit;
    }
  }
  return ico;
}

// The art an .ico shows, read through its directory, header and both bitmaps.
Art ArtOf(const std::vector<std::uint8_t>& ico) {
  const std::size_t image = Get(ico, 18, 4);
  const int width = static_cast<int>(Get(ico, image + 4, 4));
  const int height = static_cast<int>(Get(ico, image + 8, 4)) / 2;
  EXPECT_EQ(ico.at(6), width % 256);
  EXPECT_EQ(ico.at(7), height % 256);
  EXPECT_EQ(Get(ico, 14, 4), ico.size() - image);
  const std::size_t row = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  const std::size_t colours = image + Get(ico, image, 4) + 8;
  const std::size_t mask = colours + row * static_cast<std::size_t>(height);
  Art art(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '?'));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t byte = static_cast<std::size_t>(height - 1 - y) * row + x / 8;
      const unsigned bit = 0x80u >> (x % 8);
      const bool clear = (ico.at(mask + byte) & bit) != 0;
      const bool white = (ico.at(colours + byte) & bit) != 0;
      art[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          clear ? '.' : (white ? 'o' : '#');
    }
  }
  return art;
}

TEST(EnlargeIcon, CopiesTheNearestSourcePixelIntoEveryPixel) {
  const Art square = {"#o..", "o#..", "..#o", "..o#"};
  struct Case {
    const char* name;
    Art source;
    float scale;
    Art enlarged;
  };
  const Case cases[] = {
      {"scale 1 changes nothing", square, 1, square},
      {"scale 2 makes blocks", {"#o.", ".#o"}, 2, {"##oo..", "##oo..", "..##oo", "..##oo"}},
      // Source columns and rows 0, 1, 1, 2, 3, 3.
      {"scale 1.5", square, 1.5f, {"#oo...", "o##...", "o##...", "...#oo", "...o##", "...o##"}},
      // Source columns and rows 0, 1, 2, 2, 3.
      {"scale 1.25", square, 1.25f, {"#o...", "o#...", "..##o", "..##o", "..oo#"}},
      // Rows are stored bottom first: a picture taller than wide keeps its top at the top.
      {"a tall picture at 2", {"#", "o", "."}, 2, {"##", "##", "oo", "oo", "..", ".."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArtOf(EnlargeIcon(IconOf(c.source), c.scale)), c.enlarged) << c.name;
  }
}

TEST(EnlargeIcon, LeavesTheProgramsOwnPicturesByteForByteAtScaleOne) {
  for (std::span<const std::uint8_t> picture :
       {resources::HolePicture(), resources::GunSightPicture()}) {
    const std::vector<std::uint8_t> same = EnlargeIcon(picture, 1.0f);
    EXPECT_EQ(same, std::vector<std::uint8_t>(picture.begin(), picture.end()));
    const Art big = ArtOf(EnlargeIcon(picture, 2.0f));
    const Art small = ArtOf(same);
    ASSERT_EQ(big.size(), 64u);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(big[y][x], small[y / 2][x / 2]) << x << "," << y;
      }
    }
  }
}

TEST(EnlargeIcon, RefusesWhatIsNotAOneBitIcon) {
  std::vector<std::uint8_t> fourBit = IconOf({"#o", "o#"});
  Put(fourBit, 36, 4, 2);
  std::vector<std::uint8_t> cutShort = IconOf({"#o", "o#"});
  cutShort.resize(cutShort.size() - 4);
  const std::vector<std::uint8_t> notAnIcon(40, 0);
  for (const auto& bytes : {fourBit, cutShort, notAnIcon}) {
    EXPECT_THROW(EnlargeIcon(bytes, 2.0f), PlatformError);
  }
}

}  // namespace
}  // namespace riddled::platform::formats
