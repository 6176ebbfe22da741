// Pictures of the screen kept for a person to look at, when RIDDLED_E2E_SCREENSHOTS names a
// directory: every failed screen comparison saves what was on the screen and what was expected.
#pragma once

#include <string_view>

#include "tests/support/RgbImage.h"

namespace riddled::test {

// Writes <dir>/<test name>-<what>.ppm; does nothing when the variable is unset.
void SaveScreenshot(const RgbImage& image, std::string_view what);

}  // namespace riddled::test
