// The program's two-colour .ico pictures decoded independently of the program's own code.
#include "IconPicture.h"

#include <stdexcept>
#include <string>

namespace riddled::e2e {

namespace {

// Turns the bytes of a one-image, two-colour icon into a top-first grid of opaque or transparent
// pixels. Header and palette fields go through a little-endian reader that throws when a field
// would run past the end, so bytes 34 12 give 0x1234. The decoder first follows the directory
// entry to the bitmap header, then works out where the palette, colour bits and mask bits start,
// and last combines one bit of each bitmap per pixel.
std::uint32_t Read(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  if (at + static_cast<std::size_t>(size) > bytes.size()) {
    throw std::runtime_error("icon: truncated at byte " + std::to_string(at));
  }
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  }
  return value;
}

}  // namespace

IconPicture DecodeIcon(std::span<const std::uint8_t> ico) {
  if (Read(ico, 0, 2) != 0 || Read(ico, 2, 2) != 1 || Read(ico, 4, 2) != 1) {
    throw std::runtime_error("icon: not a single-image .ico");
  }
  // The directory's one entry follows the 6-byte file header, and the image's offset is 12 bytes
  // into that entry, at byte 18.
  const std::size_t image = Read(ico, 6 + 12, 4);
  const auto width = static_cast<int>(Read(ico, image + 4, 4));
  const auto doubleHeight = static_cast<int>(Read(ico, image + 8, 4));
  const std::uint32_t bits = Read(ico, image + 14, 2);
  const std::size_t headerSize = Read(ico, image, 4);
  if (headerSize != 40 || bits != 1 || width <= 0 || doubleHeight <= 0 || doubleHeight % 2) {
    throw std::runtime_error("icon: not a 1-bit bitmap icon");
  }
  // The header's height counts the colour rows and the mask rows together, so a 32-row picture is
  // stored as 64.
  const int height = doubleHeight / 2;
  const std::size_t palette = image + headerSize;
  std::uint32_t colours[2];
  for (std::size_t i = 0; i < 2; ++i) {
    // Stored as blue, green, red, reserved.
    colours[i] = Read(ico, palette + 4 * i, 3);
  }
  // Rows are padded to whole 32-bit words.
  const auto rowBytes = static_cast<std::size_t>((width + 31) / 32 * 4);
  const std::size_t colourBits = palette + 8;
  const std::size_t maskBits = colourBits + rowBytes * static_cast<std::size_t>(height);
  // Read only for its bounds check: this is the last mask byte, and the loops below index the data
  // directly.
  Read(ico, maskBits + rowBytes * static_cast<std::size_t>(height) - 1, 1);

  IconPicture picture;
  picture.width = width;
  picture.height = height;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom first: with a height of 32, y = 0 comes from stored row 31.
    const std::size_t row = rowBytes * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::size_t byte = row + static_cast<std::size_t>(x / 8);
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
      const int bit = 7 - x % 8;
      const int index = (ico[colourBits + byte] >> bit) & 1;
      const bool transparent = (ico[maskBits + byte] >> bit) & 1;
      if (transparent && index != 0) {
        throw std::runtime_error("icon: a pixel inverts the screen, which no picture here does");
      }
      picture.pixels.push_back({!transparent, transparent ? 0u : colours[index]});
    }
  }
  return picture;
}

}  // namespace riddled::e2e
