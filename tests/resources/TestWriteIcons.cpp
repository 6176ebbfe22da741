// Tests that the packaging tool writes the two pictures to files byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "resources/Pictures.h"

namespace riddled::resources {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tool makes the directory itself, so it is given one that does not exist yet.
TEST(WriteIcons, WritesBothPicturesIntoANewDirectory) {
  const std::filesystem::path directory =
      std::filesystem::path(RIDDLED_TEST_OUTPUT_DIR) / "written_icons" / "new";
  std::filesystem::remove_all(directory.parent_path());
  const std::string command =
      std::string("\"") + RIDDLED_WRITE_ICONS + "\" \"" + directory.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  struct Written {
    const char* file;
    std::span<const std::uint8_t> picture;
  };
  for (const Written& written :
       {Written{"hole.ico", HolePicture()}, Written{"gunsight.ico", GunSightPicture()}}) {
    SCOPED_TRACE(written.file);
    const std::vector<std::uint8_t> bytes = ReadBytes(directory / written.file);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.end(), written.picture.begin(), written.picture.end()));
  }
}

TEST(WriteIcons, FailsWithoutADirectory) {
  const std::string command = std::string("\"") + RIDDLED_WRITE_ICONS + "\" 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace riddled::resources
