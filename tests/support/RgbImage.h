// A picture of (part of) the screen as 0xRRGGBB pixels, and the rectangles the tests talk about.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Rect.h"

namespace riddled::test {

// The platform's own rectangle, with its one clipping rule.
using PixelRect = platform::Rect;

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row by row, top row first

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}

  bool Has(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint32_t At(int x, int y) const { return pixels[Index(x, y)]; }
  void Set(int x, int y, std::uint32_t rgb) { pixels[Index(x, y)] = rgb; }
  bool operator==(const RgbImage&) const = default;

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
};

inline int Red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xff); }
inline int Green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xff); }
inline int Blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xff); }

}  // namespace riddled::test
