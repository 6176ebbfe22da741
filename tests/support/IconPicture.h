// The program's two-colour .ico pictures decoded independently of the program's own code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace riddled::e2e {

struct IconPixel {
  bool opaque = false;
  std::uint32_t rgb = 0;  // 0xRRGGBB, meaningful only when opaque
};

struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<IconPixel> pixels;  // top row first

  const IconPixel& At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // As 32-bit ARGB with straight alpha 0 or 255, the way a pointer image reads back.
  std::uint32_t Argb(int x, int y) const {
    const IconPixel& pixel = At(x, y);
    return pixel.opaque ? 0xff000000u | pixel.rgb : 0u;
  }
};

// Decodes a single-image 1-bit .ico (colour bitmap and AND mask, bottom row first). Throws
// std::runtime_error for anything else, so a changed picture format is noticed here rather
// than as a mysterious pixel mismatch.
IconPicture DecodeIcon(std::span<const std::uint8_t> ico);

}  // namespace riddled::e2e
