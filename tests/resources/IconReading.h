// Reads the pixels back out of a 32×32 two-colour .ico file the way Windows draws it, so the
// tests can look at what a person would see rather than at the encoder's own workings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace riddled::resources::testing {

enum class Shown {
  kTransparent,  // the screen behind shows through unchanged
  kInverted,     // the screen behind shows through with its colours inverted
  kBlack,
  kWhite,
  kOtherColour,  // an opaque pixel whose palette colour is neither black nor white
};

// Pixels by [y][x], y = 0 being the top row.
using ShownPixels = std::array<std::array<Shown, 32>, 32>;

inline std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                                      std::size_t count) {
  if (at + count > bytes.size()) {
    throw std::out_of_range("read past the end of the icon");
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  }
  return value;
}

// Follows the directory entry to the image, then combines each pixel's mask bit with its
// palette colour: screen AND mask XOR colour.
inline ShownPixels ReadShownPixels(std::span<const std::uint8_t> ico) {
  constexpr std::size_t kRowBytes = 4;
  const std::size_t image = ReadLittleEndian(ico, 6 + 12, 4);
  const std::size_t palette = image + ReadLittleEndian(ico, image, 4);
  const std::size_t colours = palette + 2 * 4;
  const std::size_t mask = colours + 32 * kRowBytes;
  ShownPixels shown{};
  for (std::size_t y = 0; y < 32; ++y) {
    const std::size_t stored_row = 31 - y;
    for (std::size_t x = 0; x < 32; ++x) {
      const std::size_t byte = stored_row * kRowBytes + x / 8;
      const unsigned bit = 0x80u >> (x % 8);
      const bool masked = (ReadLittleEndian(ico, mask + byte, 1) & bit) != 0;
      const std::size_t index = (ReadLittleEndian(ico, colours + byte, 1) & bit) != 0 ? 1 : 0;
      const std::uint32_t bgr = ReadLittleEndian(ico, palette + 4 * index, 3);
      Shown& pixel = shown[y][x];
      if (masked) {
        pixel = bgr == 0 ? Shown::kTransparent
                         : (bgr == 0xFFFFFF ? Shown::kInverted : Shown::kOtherColour);
      } else {
        pixel = bgr == 0 ? Shown::kBlack : (bgr == 0xFFFFFF ? Shown::kWhite : Shown::kOtherColour);
      }
    }
  }
  return shown;
}

}  // namespace riddled::resources::testing
