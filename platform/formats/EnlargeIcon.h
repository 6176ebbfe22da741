// The carried pictures at a display's scale: a two-colour icon enlarged by whole pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace riddled::platform::formats {

// Which source pixel a pixel of an enlarged picture shows: the one under its centre, so that at
// scale 2 each pixel becomes a 2×2 block, and at 1.5 the blocks alternate between 2 and 1 wide.
constexpr int SourcePixel(int enlarged, int sourceSize, int enlargedSize) {
  return static_cast<int>((2 * static_cast<long long>(enlarged) + 1) * sourceSize /
                          (2 * static_cast<long long>(enlargedSize)));
}

// The .ico bytes of a one-image, one-bit icon, enlarged to width × height by nearest neighbour:
// every pixel, mask bit and colour alike, is a copy of one source pixel, so the picture stays
// two-coloured and sharp, and its transparency stays where it was. Throws PlatformError for
// anything but a one-bit icon.
std::vector<std::uint8_t> EnlargeIcon(std::span<const std::uint8_t> ico, int width, int height);

// The icon at a display's scale: its pixels taken as logical ones, as PixelsFromLogical counts
// them, so that a 32-pixel icon is 48 pixels at scale 1.5.
std::vector<std::uint8_t> EnlargeIcon(std::span<const std::uint8_t> ico, float scale);

}  // namespace riddled::platform::formats
