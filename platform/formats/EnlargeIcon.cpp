// Enlarging a one-bit .ico: ICONDIR, one ICONDIRENTRY, then a BITMAPINFOHEADER, a two-entry
// palette, the colour bitmap and the AND mask, both stored bottom row first in rows of 32 bits.
#include "platform/formats/EnlargeIcon.h"

#include <algorithm>

#include "platform/PlatformError.h"
#include "platform/Twips.h"
#include "platform/formats/IconFile.h"

namespace riddled::platform::formats {

namespace {

// Builds a one-image .ico of another size out of a one-bit icon, copying bits without decoding
// them to colours. Both overloads first have the source checked and located; the one that takes a
// scale turns it into pixel sizes and passes them to the other. That one copies the directory,
// header and palette, overwrites the fields that depend on the size, then fills colour bitmap and
// mask together.
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kPaletteBytes = 2 * 4;

// Stores the low `count` bytes of the value, lowest first: 1 in two bytes becomes 01 00. The
// caller keeps `count` to 4 at most and the range inside the vector.
void Write(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value,
           std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

[[noreturn]] void Refuse(const char* why) { throw PlatformError("failed to decode an icon", why); }

// Bytes in one stored row of a one-bit bitmap.
std::size_t RowBytes(int width) { return (static_cast<std::size_t>(width) + 31) / 32 * 4; }

// The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, mask 0x20. `storedRow`
// counts from the bottom of the picture.
bool Bit(std::span<const std::uint8_t> bitmap, std::size_t rowBytes, int x, int storedRow) {
  return (bitmap[static_cast<std::size_t>(storedRow) * rowBytes + static_cast<std::size_t>(x) / 8] &
          (0x80u >> (x % 8))) != 0;
}

// Turns bits on but never off, so the bitmap must start out zeroed.
void SetBit(std::span<std::uint8_t> bitmap, std::size_t rowBytes, int x, int storedRow) {
  bitmap[static_cast<std::size_t>(storedRow) * rowBytes + static_cast<std::size_t>(x) / 8] |=
      static_cast<std::uint8_t>(0x80u >> (x % 8));
}

// A directory entry's size byte: 0 stands for 256, and for anything larger the header says it.
std::uint8_t EntrySize(int size) { return size < 256 ? static_cast<std::uint8_t>(size) : 0; }

struct SourceImage {
  std::size_t offset;  // of its BITMAPINFOHEADER
  int width;
  int height;
};

SourceImage FindOneBitImage(std::span<const std::uint8_t> ico) {
  const IconImage image = FindIconImage(ico);
  const IconBitmap layout = ReadIconBitmap(image);
  // EnlargeIcon finds the bitmaps by adding fixed header and palette sizes, so a longer header or
  // a palette of other than two entries has to be refused here.
  if (layout.headerBytes != kHeaderBytes || layout.bits != 1 || layout.colours != 2) {
    Refuse("only one-bit icons can be enlarged");
  }
  // The image data is a view into `ico`, so the distance between the pointers is the image's
  // offset in the file.
  return {static_cast<std::size_t>(image.data.data() - ico.data()), layout.width, layout.height};
}

}  // namespace

std::vector<std::uint8_t> EnlargeIcon(std::span<const std::uint8_t> ico, float scale) {
  const SourceImage source = FindOneBitImage(ico);
  return EnlargeIcon(ico, PixelsFromLogical(source.width, scale),
                     PixelsFromLogical(source.height, scale));
}

std::vector<std::uint8_t> EnlargeIcon(std::span<const std::uint8_t> ico, int width, int height) {
  const SourceImage source = FindOneBitImage(ico);
  const std::size_t image = source.offset;
  const int sourceWidth = source.width;
  const int sourceHeight = source.height;
  const std::size_t sourceRow = RowBytes(sourceWidth);
  const std::size_t sourceBitmap = sourceRow * static_cast<std::size_t>(sourceHeight);
  const std::size_t colours = image + kHeaderBytes + kPaletteBytes;
  // Both spans fit, since ReadIconBitmap has checked that the mask ends inside the image.
  const std::span<const std::uint8_t> sourceColour = ico.subspan(colours, sourceBitmap);
  const std::span<const std::uint8_t> sourceMask =
      ico.subspan(colours + sourceBitmap, sourceBitmap);
  // Checked before anything is allocated: a negative size would turn into a huge one as
  // std::size_t.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    Refuse("an enlarged icon must be between 1 and 4096 pixels a side");
  }

  const std::size_t row = RowBytes(width);
  const std::size_t bitmap = row * static_cast<std::size_t>(height);
  const std::size_t imageBytes = kHeaderBytes + kPaletteBytes + 2 * bitmap;
  const std::size_t offset = kDirectoryBytes + kEntryBytes;
  std::vector<std::uint8_t> enlarged(offset + imageBytes, 0);
  // The directory as the source has it, with the new size.
  std::copy_n(ico.begin(), kDirectoryBytes, enlarged.begin());
  // The source may list several images, but one is written.
  Write(enlarged, 4, 1, 2);
  std::copy_n(ico.begin() + kDirectoryBytes, kEntryBytes, enlarged.begin() + kDirectoryBytes);
  enlarged[kDirectoryBytes] = EntrySize(width);
  enlarged[kDirectoryBytes + 1] = EntrySize(height);
  Write(enlarged, kDirectoryBytes + 8, static_cast<std::uint32_t>(imageBytes), 4);
  Write(enlarged, kDirectoryBytes + 12, static_cast<std::uint32_t>(offset), 4);
  // The header and palette as the source has them, with the new size.
  std::copy_n(ico.begin() + static_cast<std::ptrdiff_t>(image), kHeaderBytes + kPaletteBytes,
              enlarged.begin() + static_cast<std::ptrdiff_t>(offset));
  Write(enlarged, offset + 4, static_cast<std::uint32_t>(width), 4);
  // The header's height counts colour bitmap and mask together, hence twice the picture's.
  Write(enlarged, offset + 8, static_cast<std::uint32_t>(2 * height), 4);
  Write(enlarged, offset + 20, static_cast<std::uint32_t>(2 * bitmap), 4);

  const std::span<std::uint8_t> colour(enlarged.data() + offset + kHeaderBytes + kPaletteBytes,
                                       bitmap);
  const std::span<std::uint8_t> mask(colour.data() + bitmap, bitmap);
  // Here y is a stored row. It is flipped to count from the top, mapped, and flipped back, so that
  // blocks fall the same way down as across: from 2 rows to 3, stored rows 0, 1, 2 take source
  // rows 0, 0, 1.
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom first, in both pictures alike.
    const int sourceY = sourceHeight - 1 - SourcePixel(height - 1 - y, sourceHeight, height);
    for (int x = 0; x < width; ++x) {
      const int sourceX = SourcePixel(x, sourceWidth, width);
      if (Bit(sourceColour, sourceRow, sourceX, sourceY)) {
        SetBit(colour, row, x, y);
      }
      if (Bit(sourceMask, sourceRow, sourceX, sourceY)) {
        SetBit(mask, row, x, y);
      }
    }
  }
  return enlarged;
}

}  // namespace riddled::platform::formats
