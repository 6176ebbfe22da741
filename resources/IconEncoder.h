// Encodes 32 lines of text art into the bytes of a 32×32 two-colour Windows .ico file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace riddled::resources {

// The pictures are drawn as text so that a person can read and edit them in a code review:
// '#' is an opaque black pixel, 'o' an opaque white pixel and '.' a transparent one. The first
// line is the top row of the picture, the first character of a line its left column.
inline constexpr int kIconSide = 32;
inline constexpr char kBlackPixel = '#';
inline constexpr char kWhitePixel = 'o';
inline constexpr char kTransparentPixel = '.';

using IconArt = std::array<std::string_view, kIconSide>;

// Where each part of the file lies. The file is one icon directory with a single entry, then
// the image it points at: a BITMAPINFOHEADER, a two-entry palette, the colour (XOR) bitmap and
// the transparency (AND) mask, both bitmaps stored bottom row first.
inline constexpr std::size_t kIconDirBytes = 6;
inline constexpr std::size_t kIconDirEntryBytes = 16;
inline constexpr std::size_t kBitmapHeaderBytes = 40;
inline constexpr std::size_t kPaletteBytes = 2 * 4;
inline constexpr std::size_t kIconRowBytes = kIconSide / 8;
inline constexpr std::size_t kIconBitmapBytes = kIconRowBytes * kIconSide;
inline constexpr std::size_t kIconImageOffset = kIconDirBytes + kIconDirEntryBytes;
inline constexpr std::size_t kIconImageBytes =
    kBitmapHeaderBytes + kPaletteBytes + 2 * kIconBitmapBytes;
inline constexpr std::size_t kIconFileBytes = kIconImageOffset + kIconImageBytes;

using IconFile = std::array<std::uint8_t, kIconFileBytes>;

namespace icon_detail {

constexpr void PutLittleEndian(IconFile& file, std::size_t at, std::uint32_t value,
                               std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace icon_detail

// Returns the .ico bytes for the art. It is constexpr so that the pictures are encoded while
// the program is compiled: a line of the wrong length or an unknown character then stops the
// build instead of showing up as a broken picture. Called at run time it throws
// std::invalid_argument for such art.
constexpr IconFile EncodeIcon(const IconArt& art) {
  using icon_detail::PutLittleEndian;
  IconFile file{};

  // ICONDIR: reserved, type 1 (icon), one image.
  PutLittleEndian(file, 2, 1, 2);
  PutLittleEndian(file, 4, 1, 2);

  // ICONDIRENTRY: 32×32, two colours, one plane, one bit per pixel.
  std::size_t at = kIconDirBytes;
  file[at + 0] = kIconSide;
  file[at + 1] = kIconSide;
  file[at + 2] = 2;
  PutLittleEndian(file, at + 4, 1, 2);
  PutLittleEndian(file, at + 6, 1, 2);
  PutLittleEndian(file, at + 8, kIconImageBytes, 4);
  PutLittleEndian(file, at + 12, kIconImageOffset, 4);

  // BITMAPINFOHEADER. An icon's bitmap height counts the colour bitmap and the mask together,
  // so it is twice the picture's height. biSizeImage covers both bitmaps.
  at = kIconImageOffset;
  PutLittleEndian(file, at + 0, kBitmapHeaderBytes, 4);
  PutLittleEndian(file, at + 4, kIconSide, 4);
  PutLittleEndian(file, at + 8, 2 * kIconSide, 4);
  PutLittleEndian(file, at + 12, 1, 2);
  PutLittleEndian(file, at + 14, 1, 2);
  PutLittleEndian(file, at + 20, 2 * kIconBitmapBytes, 4);

  // The palette, as blue, green, red, reserved: entry 0 black, entry 1 white.
  at += kBitmapHeaderBytes;
  for (std::size_t i = 4; i < 7; ++i) {
    file[at + i] = 0xFF;
  }

  // A transparent pixel has its mask bit set and colour index 0, so that the screen behind it
  // shows through unchanged; an opaque pixel has its mask bit clear and its own colour.
  const std::size_t colour_start = at + kPaletteBytes;
  const std::size_t mask_start = colour_start + kIconBitmapBytes;
  for (int row = 0; row < kIconSide; ++row) {
    const std::string_view line = art[static_cast<std::size_t>(row)];
    if (line.size() != static_cast<std::size_t>(kIconSide)) {
      throw std::invalid_argument("icon art lines must be 32 characters long");
    }
    const auto stored_row = static_cast<std::size_t>(kIconSide - 1 - row);
    for (int column = 0; column < kIconSide; ++column) {
      const char pixel = line[static_cast<std::size_t>(column)];
      if (pixel != kBlackPixel && pixel != kWhitePixel && pixel != kTransparentPixel) {
        throw std::invalid_argument("icon art may only use '#', 'o' and '.'");
      }
      const std::size_t byte = stored_row * kIconRowBytes + static_cast<std::size_t>(column) / 8;
      const auto bit = static_cast<std::uint8_t>(0x80u >> (column % 8));
      if (pixel == kWhitePixel) {
        file[colour_start + byte] |= bit;
      }
      if (pixel == kTransparentPixel) {
        file[mask_start + byte] |= bit;
      }
    }
  }
  return file;
}

}  // namespace riddled::resources
