// The pixels of the first image of .ico bytes, as a window draws the icon.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace riddled::platform {

// 32-bit ARGB words (blue in the lowest byte), top row first. A pixel the icon's mask keeps has
// alpha 255; one it leaves out keeps its colour and the alpha stored with it, which only a 32-bit
// image has (the top byte of a palette entry elsewhere, 0 in any usual file).
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// Decodes the first image of the file: an uncompressed bitmap of 1, 4, 8, 24 or 32 bits a pixel
// with its mask, as icons have been since Windows 3. Throws PlatformError ("failed to decode an
// icon: ...") when the bytes are not such a file or point outside themselves.
IconPixels DecodeIcon(std::span<const std::uint8_t> ico);

}  // namespace riddled::platform
