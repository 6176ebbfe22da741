// Reading .ico files: the directory, the image it points to, and that image's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/formats/PixelBuffer.h"

namespace riddled::platform::formats {

// The first image of an icon file, as its directory describes it.
struct IconImage {
  std::span<const std::uint8_t> data;  // a BITMAPINFOHEADER and the bitmaps after it (or a PNG)
  int width = 0;                       // as the directory states them, 0 standing for 256
  int height = 0;
};

// Where an uncompressed image keeps its parts, offsets counted from the start of the image.
struct IconBitmap {
  std::size_t headerBytes = 0;
  int width = 0;
  int height = 0;           // of the picture, half the height the header counts with the mask
  int bits = 0;             // a pixel: 1, 4, 8, 24 or 32
  std::size_t colours = 0;  // palette entries, none above 8 bits a pixel

  std::size_t PaletteOffset() const { return headerBytes; }
  std::size_t ColourOffset() const { return headerBytes + 4 * colours; }
  std::size_t ColourRowBytes() const;
  std::size_t MaskOffset() const;
  std::size_t MaskRowBytes() const;
};

// Every reader here throws PlatformError ("failed to decode an icon: <why>") for bytes that are
// not such a file or that point outside themselves.

// The first image of the file.
IconImage FindIconImage(std::span<const std::uint8_t> ico);

// The layout of that image: an uncompressed bitmap of 1, 4, 8, 24 or 32 bits a pixel with its
// mask, as icons have been since Windows 3, up to 256 pixels a side.
IconBitmap ReadIconBitmap(const IconImage& image);

// The pixels of the first image, as a window draws the icon. A pixel the mask keeps has alpha
// 255; one it leaves out keeps its colour and the alpha stored with it, which only a 32-bit
// image has (the top byte of a palette entry elsewhere, 0 in any usual file).
PixelBuffer DecodeIcon(std::span<const std::uint8_t> ico);

}  // namespace riddled::platform::formats
