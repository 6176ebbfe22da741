// Reading .ico bytes: the image the directory points to, the pixels a window shows at every
// bitmap depth an icon may have with its mask, and the files that must be refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/formats/IconFile.h"
#include "resources/Pictures.h"

namespace riddled::platform::formats {
namespace {

// Writes the low `count` bytes of the value, lowest first, as .ico fields are stored: 0x0102 in
// two bytes becomes 02 01. The count may be at most 4, the width of the value, and `at` throws if
// a field would fall outside the file.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// An icon file of one image, laid out as Windows writes them: `values` are palette indices at up
// to 8 bits a pixel and colours (0xAARRGGBB, alpha only at 32) above; `masked` marks the pixels
// the mask leaves out. Both are given top row first.
std::vector<std::uint8_t> IconFile(int width, int height, int bits,
                                   const std::vector<std::uint32_t>& palette,
                                   const std::vector<std::uint32_t>& values,
                                   const std::vector<bool>& masked) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Rows are padded to whole groups of four bytes: two pixels of 24 bits are 48 bits, which take 8
  // bytes and not 6.
  const std::size_t colourRow = (w * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  // The mask has one bit a pixel whatever the depth of the colours, so its rows have a length of
  // their own.
  const std::size_t maskRow = (w + 31) / 32 * 4;
  // The file's header of 6 bytes and one directory entry of 16.
  const std::size_t image = 6 + 16;
  const std::size_t colours = image + 40 + 4 * palette.size();
  const std::size_t mask = colours + colourRow * h;
  // Starts as zeros, which the fields not written below rely on, and so do the pixel and mask
  // bits, which are only ever OR-ed in.
  std::vector<std::uint8_t> bytes(mask + maskRow * h);
  Put(bytes, 2, 1, 2);
  Put(bytes, 4, 1, 2);
  bytes[6] = static_cast<std::uint8_t>(width);
  bytes[7] = static_cast<std::uint8_t>(height);
  Put(bytes, 6 + 8, static_cast<std::uint32_t>(bytes.size() - image), 4);
  Put(bytes, 6 + 12, static_cast<std::uint32_t>(image), 4);
  Put(bytes, image, 40, 4);
  Put(bytes, image + 4, static_cast<std::uint32_t>(width), 4);
  // The bitmap's header counts the rows of colours and of the mask together, so it says twice the
  // height the directory gives.
  Put(bytes, image + 8, static_cast<std::uint32_t>(2 * height), 4);
  Put(bytes, image + 12, 1, 2);
  Put(bytes, image + 14, static_cast<std::uint32_t>(bits), 2);
  Put(bytes, image + 32, static_cast<std::uint32_t>(palette.size()), 4);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // 0xRRGGBB lands as blue, green, red and a zero byte, the order of a bitmap's palette.
    Put(bytes, image + 40 + 4 * i, palette[i], 4);
  }
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t stored = h - 1 - y;  // bottom row first
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t value = values[y * w + x];
      if (bits <= 8) {
        const std::size_t bit = x * static_cast<std::size_t>(bits);
        // The leftmost pixel takes the highest bits of a byte. At 4 bits, the values 3 and 2 are
        // shifted by 4 and by 0 and make 0x32. A value must fit in its bits, or it would spill
        // into the pixel to its left.
        bytes[colours + stored * colourRow + bit / 8] |=
            static_cast<std::uint8_t>(value << (8 - bits - static_cast<int>(bit % 8)));
      } else {
        Put(bytes, colours + stored * colourRow + x * static_cast<std::size_t>(bits / 8), value,
            bits / 8);
      }
      if (masked[y * w + x]) {
        // A set bit leaves the pixel out; again the highest bit is the leftmost pixel.
        bytes[mask + stored * maskRow + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  return bytes;
}

struct DecodeCase {
  const char* name;
  int width;
  int height;
  int bits;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint32_t> values;
  std::vector<bool> masked;
  // 0xAARRGGBB, top row first like the values, although the file stores the bottom row first.
  std::vector<std::uint32_t> expected;
};

TEST(IconFile, FindsTheImageAfterTheDirectory) {
  for (std::span<const std::uint8_t> ico :
       {resources::HolePicture(), resources::GunSightPicture()}) {
    const IconImage image = FindIconImage(ico);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    // The image is a view into the caller's bytes and not a copy, so it is good only as long as
    // they are.
    EXPECT_EQ(image.data.data(), ico.data() + 22);
    EXPECT_EQ(image.data.size(), ico.size() - 22);
  }
}

// A pixel the mask shows comes out with alpha 0xff, even at 32 bits, where 0x80102030 becomes
// 0xff102030. A pixel left out keeps its colour but gets alpha 0 at the lower depths: 0x405060 at
// 24 bits becomes 0x00405060.
TEST(IconFile, DecodesEveryDepthTopRowFirstWithItsMask) {
  const std::vector<DecodeCase> cases = {
      // The program's own kind: two colours, black and white, some pixels left out.
      {"1 bit",
       3,
       2,
       1,
       {0x000000, 0xffffff},
       {1, 0, 1, 0, 0, 1},
       {false, true, false, true, false, false},
       {0xffffffff, 0x00000000, 0xffffffff, 0x00000000, 0xff000000, 0xffffffff}},
      {"4 bits",
       2,
       2,
       4,
       {0x000000, 0x112233, 0x445566, 0x778899},
       {3, 2, 1, 0},
       {false, false, false, true},
       {0xff778899, 0xff445566, 0xff112233, 0x00000000}},
      {"8 bits",
       2,
       1,
       8,
       {0x000000, 0x010203, 0xa0b0c0},
       {2, 1},
       {false, false},
       {0xffa0b0c0, 0xff010203}},
      {"24 bits",
       2,
       2,
       24,
       {},
       {0x102030, 0x405060, 0x708090, 0xa0b0c0},
       {false, true, false, false},
       {0xff102030, 0x00405060, 0xff708090, 0xffa0b0c0}},
      // A 32-bit image keeps its own alpha where the mask leaves a pixel out.
      {"32 bits", 2, 1, 32, {}, {0x80102030, 0x40405060}, {false, true}, {0xff102030, 0x40405060}},
  };
  for (const DecodeCase& test : cases) {
    SCOPED_TRACE(test.name);
    const PixelBuffer pixels = DecodeIcon(
        IconFile(test.width, test.height, test.bits, test.palette, test.values, test.masked));
    EXPECT_EQ(pixels.width, test.width);
    EXPECT_EQ(pixels.height, test.height);
    EXPECT_EQ(pixels.pixels, test.expected);
  }
}

TEST(IconFile, RefusesWhatIsNotAnIconItCanDraw) {
  // A file that decodes, 86 bytes long: 22 before the image, 40 of header, 8 of palette and 8 each
  // for colours and mask. Most cases below change one thing in it, so that one thing is the reason
  // for the refusal.
  const std::vector<std::uint8_t> good =
      IconFile(2, 2, 1, {0, 0xffffff}, {0, 1, 1, 0}, {false, false, false, false});
  // Works on a copy, so no case sees another's change.
  auto with = [&](std::size_t at, std::uint32_t value, int count) {
    std::vector<std::uint8_t> bytes = good;
    Put(bytes, at, value, count);
    return bytes;
  };
  const std::size_t image = 6 + 16;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The exact reason, which shows that the intended check refused the file and not another one.
    // With the palette's count set to 1, for example, index 1 in the pixels has no colour, and the
    // message has to say so.
    const char* why;
  } cases[] = {
      {"empty", {}, "not an icon file"},
      {"too short", {0, 0, 1, 0, 1}, "not an icon file"},
      {"a directory cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 21),
       "not an icon file"},
      {"a cursor file", with(2, 2, 2), "not an icon file"},
      {"no image", with(4, 0, 2), "the icon file holds no image"},
      {"an image beyond the end", with(6 + 12, 5000, 4), "the image lies outside the icon file"},
      {"an image larger than the file", with(6 + 8, 0x10000, 4), "the image is cut short"},
      {"a compressed image", with(image + 16, 4, 4), "the image is not an uncompressed bitmap"},
      {"a PNG inside", with(image, 0x474e5089, 4), "the image is not an uncompressed bitmap"},
      {"no width", with(image + 4, 0, 4), "the image's size is not an icon's"},
      {"2 bits a pixel", with(image + 14, 2, 2),
       "the image's bits a pixel are not 1, 4, 8, 24 or 32"},
      {"a colour the palette lacks", with(image + 32, 1, 4),
       "a pixel names a colour the palette lacks"},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 4),
       "the image is cut short"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    try {
      DecodeIcon(test.bytes);
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "decoded";
    } catch (const PlatformError& error) {
      // What failed is the same for every bad file; only the reason tells them apart.
      EXPECT_EQ(error.What(), "failed to decode an icon");
      EXPECT_EQ(error.Why(), test.why);
    }
  }
}

}  // namespace
}  // namespace riddled::platform::formats
