// Pictures of the screen kept for a person to look at.
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace riddled::test {

// Writes a picture as a binary PPM named after the running test and the caller's label, creating
// the directory when needed. An unset or empty variable ends it before anything is touched, and
// outside a test the name begins with "screen".
void SaveScreenshot(const RgbImage& image, std::string_view what) {
  const char* directory = std::getenv("RIDDLED_E2E_SCREENSHOTS");
  if (!directory || !*directory) {
    return;
  }
  std::string name = "screen";
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(test->test_suite_name()) + "." + test->name();
  }
  name += "-" + std::string(what);
  // Parameterised tests have slashes in their names, which the path would take for subdirectories.
  std::replace(name.begin(), name.end(), '/', '_');
  std::filesystem::create_directories(directory);
  std::ofstream out(std::filesystem::path(directory) / (name + ".ppm"), std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (std::uint32_t pixel : image.pixels) {
    const char rgb[3] = {static_cast<char>(Red(pixel)), static_cast<char>(Green(pixel)),
                         static_cast<char>(Blue(pixel))};
    out.write(rgb, 3);
  }
}

}  // namespace riddled::test
