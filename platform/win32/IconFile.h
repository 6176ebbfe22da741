// Finding the one image inside .ico bytes, the part the system turns into an icon.
#pragma once

#include <cstdint>
#include <span>

namespace riddled::platform::win32 {

struct IconImage {
  std::span<const std::uint8_t> data;  // a BITMAPINFOHEADER and the bitmaps after it
  int width = 0;
  int height = 0;
};

// The first image of the file. Throws PlatformError when the bytes are not an icon file or its
// directory points outside them.
IconImage FindIconImage(std::span<const std::uint8_t> ico);

}  // namespace riddled::platform::win32
