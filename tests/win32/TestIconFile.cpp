// Finding the image inside .ico bytes, and refusing bytes that are not an icon file.
#include <gtest/gtest.h>

#include <vector>

#include "platform/PlatformError.h"
#include "platform/win32/IconFile.h"
#include "resources/Pictures.h"

namespace riddled::platform::win32 {
namespace {

TEST(IconFile, FindsTheImageAfterTheDirectory) {
  for (std::span<const std::uint8_t> ico :
       {resources::HolePicture(), resources::GunSightPicture()}) {
    const IconImage image = FindIconImage(ico);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    // The 22 bytes are the 6-byte file header and one 16-byte directory entry; the image must be a
    // view into the same bytes, not a copy.
    EXPECT_EQ(image.data.data(), ico.data() + 22);
    EXPECT_EQ(image.data.size(), ico.size() - 22);
  }
}

TEST(IconFile, RefusesWhatIsNotAWholeIconFile) {
  const std::span<const std::uint8_t> hole = resources::HolePicture();
  // Damages one byte of a fresh copy, so each case differs from a good file in that byte alone.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes(hole.begin(), hole.end());
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Byte 2 is the file type and byte 4 the image count. The entry starts at 6, with the image's
  // size at its byte 8 and its offset at byte 12: 0xff moves the offset from 22 to at least 255,
  // and 0x10 in the size's second byte makes it at least 4096.
  const Case cases[] = {
      {"empty", {}},
      {"directory cut short", std::vector<std::uint8_t>(hole.begin(), hole.begin() + 21)},
      {"a cursor file", changed(2, 2)},
      {"no images", changed(4, 0)},
      {"image past the end", changed(6 + 12, 0xff)},
      {"image larger than the file", changed(6 + 9, 0x10)},
      {"image cut short", std::vector<std::uint8_t>(hole.begin(), hole.end() - 1)},
  };
  for (const Case& test : cases) {
    try {
      FindIconImage(test.bytes);
      ADD_FAILURE() << test.name << " was taken for an icon";
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.What(), "failed to decode an icon") << test.name;
      EXPECT_FALSE(error.Why().empty()) << test.name;
    }
  }
}

}  // namespace
}  // namespace riddled::platform::win32
