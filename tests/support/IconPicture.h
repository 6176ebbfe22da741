// The program's .ico pictures as the tests look at them: read by the program's one icon reader,
// each pixel as it shows over the screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace riddled::test {

enum class Shown {
  kTransparent,  // the screen behind shows through unchanged
  kInverted,     // the screen behind shows through with its colours inverted
  kBlack,
  kWhite,
  kOtherColour,  // an opaque pixel whose palette colour is neither black nor white
};

// Pixels by [y][x], y = 0 being the top row.
using ShownPixels = std::array<std::array<Shown, 32>, 32>;

// Each pixel of a 32×32 icon as Windows draws it over the screen: screen AND mask XOR colour.
// Throws PlatformError for what is not such an icon.
ShownPixels ReadShownPixels(std::span<const std::uint8_t> ico);

// A decoded icon's pixel (formats::DecodeIcon) that hides the screen behind it.
constexpr bool Opaque(std::uint32_t argb) { return argb >> 24 == 0xff; }

// Its colour as 0xRRGGBB.
constexpr std::uint32_t Rgb(std::uint32_t argb) { return argb & 0xffffffu; }

// As a pointer image reads back: straight alpha 0 or 255, nothing where the screen shows.
constexpr std::uint32_t PointerArgb(std::uint32_t argb) { return Opaque(argb) ? argb : 0u; }

}  // namespace riddled::test
