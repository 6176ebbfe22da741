// Reading an .ico file: ICONDIR (6 bytes), ICONDIRENTRY (16 bytes) an image, each image a
// BITMAPINFOHEADER, a palette for up to 8 bits a pixel, the colour bitmap and the 1-bit mask, both
// stored bottom row first with rows padded to 4 bytes.
#include "platform/formats/IconFile.h"

#include "platform/PlatformError.h"

namespace riddled::platform::formats {

namespace {

// Turns the bytes of an icon file into 32-bit pixels in three steps. FindIconImage picks the first
// directory entry and returns a view of its image, ReadIconBitmap checks that image's header and
// works out where palette, colour bitmap and mask lie, and DecodeIcon runs both and then reads
// pixel by pixel. The image stays a view into the caller's bytes, which must outlive it.
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kBitmapHeaderBytes = 40;

[[noreturn]] void Refuse(const char* why) { throw PlatformError("failed to decode an icon", why); }

// Bounds-checked little-endian reads.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint32_t Read(std::size_t at, std::size_t count) const {
    // Compared by subtraction, because `at + count` could wrap around and pass.
    if (at > bytes_.size() || count > bytes_.size() - at) {
      Refuse("the image is cut short");
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      value |= static_cast<std::uint32_t>(bytes_[at + i]) << (8 * i);
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Rounds up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, so 8 units or 32 bytes.
std::size_t RowBytes(std::size_t width, std::size_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

std::size_t IconBitmap::ColourRowBytes() const {
  return RowBytes(static_cast<std::size_t>(width), static_cast<std::size_t>(bits));
}

std::size_t IconBitmap::MaskOffset() const {
  return ColourOffset() + ColourRowBytes() * static_cast<std::size_t>(height);
}

std::size_t IconBitmap::MaskRowBytes() const {
  return RowBytes(static_cast<std::size_t>(width), 1);
}

IconImage FindIconImage(std::span<const std::uint8_t> ico) {
  // Covers the first entry too, so its size bytes can be indexed directly below.
  if (ico.size() < kDirectoryBytes + kEntryBytes) {
    Refuse("not an icon file");
  }
  const Bytes file(ico);
  if (file.Read(0, 2) != 0 || file.Read(2, 2) != 1) {
    Refuse("not an icon file");
  }
  if (file.Read(4, 2) == 0) {
    Refuse("the icon file holds no image");
  }
  const std::size_t size = file.Read(kDirectoryBytes + 8, 4);
  const std::size_t offset = file.Read(kDirectoryBytes + 12, 4);
  // Must come before the next check, whose unsigned subtraction would wrap for an offset past the
  // end.
  if (offset > ico.size()) {
    Refuse("the image lies outside the icon file");
  }
  if (size > ico.size() - offset || size < kBitmapHeaderBytes) {
    Refuse("the image is cut short");
  }
  const int width = ico[kDirectoryBytes] == 0 ? 256 : ico[kDirectoryBytes];
  const int height = ico[kDirectoryBytes + 1] == 0 ? 256 : ico[kDirectoryBytes + 1];
  return {ico.subspan(offset, size), width, height};
}

IconBitmap ReadIconBitmap(const IconImage& icon) {
  const Bytes image(icon.data);
  const std::size_t header = image.Read(0, 4);
  // Read as signed, so that a negative width or height is caught by the range check below.
  const auto width = static_cast<std::int32_t>(image.Read(4, 4));
  // The height counts the colour bitmap and the mask together.
  const auto height = static_cast<std::int32_t>(image.Read(8, 4)) / 2;
  const std::size_t bits = image.Read(14, 2);
  // BITMAPINFOHEADER and its two longer versions; a PNG (Vista's large icons) starts otherwise.
  const bool bitmap = header == kBitmapHeaderBytes || header == 108 || header == 124;
  if (!bitmap || image.Read(16, 4) != 0) {
    Refuse("the image is not an uncompressed bitmap");
  }
  if (width <= 0 || height <= 0 || width > 256 || height > 256) {
    Refuse("the image's size is not an icon's");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    Refuse("the image's bits a pixel are not 1, 4, 8, 24 or 32");
  }
  // A stated count of 0 means a full palette, 16 entries at 4 bits a pixel.
  const std::size_t stated = bits <= 8 ? image.Read(32, 4) : 0;
  const std::size_t colours = bits <= 8 ? (stated != 0 ? stated : std::size_t{1} << bits) : 0;
  // A palette larger than the image is refused before any offset is counted past it.
  if (colours > icon.data.size() / 4) {
    Refuse("the image is cut short");
  }
  const IconBitmap layout{header, width, height, static_cast<int>(bits), colours};
  // The mask comes last, so its end bounds everything before it. A 16×16 image at 4 bits with 16
  // colours has its mask at 40 + 64 + 128 = 232 and needs 232 + 64 = 296 bytes.
  if (layout.MaskOffset() + layout.MaskRowBytes() * static_cast<std::size_t>(height) >
      icon.data.size()) {
    Refuse("the image is cut short");
  }
  return layout;
}

PixelBuffer DecodeIcon(std::span<const std::uint8_t> ico) {
  const IconImage icon = FindIconImage(ico);
  const IconBitmap layout = ReadIconBitmap(icon);
  const Bytes image(icon.data);
  const auto w = static_cast<std::size_t>(layout.width);
  const auto h = static_cast<std::size_t>(layout.height);
  const auto bits = static_cast<std::size_t>(layout.bits);

  PixelBuffer pixels{layout.width, layout.height, std::vector<std::uint32_t>(w * h)};
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t stored = h - 1 - y;
    const std::size_t row = layout.ColourOffset() + stored * layout.ColourRowBytes();
    const std::size_t maskRow = layout.MaskOffset() + stored * layout.MaskRowBytes();
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t value = 0;
      if (bits <= 8) {
        const std::size_t bit = x * bits;
        const std::uint32_t byte = image.Read(row + bit / 8, 1);
        // The first pixel sits in the highest bits: at 4 bits a pixel, x = 5 starts at bit 20, so
        // it is the low half of byte 2.
        const std::uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A palette may state fewer entries than the bits can name; without this test such an
        // index would read bytes past the palette as a colour.
        if (index >= layout.colours) {
          Refuse("a pixel names a colour the palette lacks");
        }
        value = image.Read(layout.PaletteOffset() + 4 * index, 4);
      } else {
        value = image.Read(row + x * (bits / 8), bits / 8);
      }
      // A set mask bit leaves the pixel out; a clear one makes it opaque, whatever alpha was
      // stored.
      const bool left = (image.Read(maskRow + x / 8, 1) & (0x80u >> (x % 8))) != 0;
      pixels.pixels[y * w + x] = value | (left ? 0u : 0xff000000u);
    }
  }
  return pixels;
}

}  // namespace riddled::platform::formats
