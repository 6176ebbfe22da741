// Copying and blending pixels row by row, in each of the screen's formats.
#include "platform/pixels/Blit.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace riddled::platform::pixels {

namespace {

// Where the part of a picture lands, once cut to the picture (`width` × `height`) and to the
// target: `from` is its top-left pixel in the picture, `to` the target's rectangle.
struct Clipped {
  int fromX = 0;
  int fromY = 0;
  Rect to;
};

bool Clip(const Rect& source, int width, int height, const PixelView& target, int x, int y,
          Clipped& out) {
  const Rect part = Intersection(source, {0, 0, width, height});
  if (part.Empty()) {
    return false;
  }
  const Rect place{x + part.x - source.x, y + part.y - source.y, part.width, part.height};
  out.to = Intersection(place, {0, 0, target.width, target.height});
  out.fromX = part.x + out.to.x - place.x;
  out.fromY = part.y + out.to.y - place.y;
  return !out.to.Empty();
}

std::uint16_t To565(std::uint32_t xrgb) {
  return static_cast<std::uint16_t>((xrgb >> 8 & 0xf800) | (xrgb >> 5 & 0x07e0) |
                                    (xrgb >> 3 & 0x001f));
}

// An 8-bit channel as ten bits, its top bits repeated below: 0 stays 0 and 255 becomes 1023.
std::uint32_t Widened(std::uint32_t channel) { return channel << 2 | channel >> 6; }

// Straight alpha over ten bits, rounded to the nearest.
std::uint32_t Blend10(std::uint32_t over, std::uint32_t under, std::uint32_t alpha) {
  return (over * alpha + under * (255 - alpha) + 127) / 255;
}

// Each channel mixed in 256ths, the two parts rounded down apart: the arithmetic of the 32-bit
// blend every frame has been drawn with. The unused top byte gathers coverage as alpha would.
std::uint32_t BlendXrgb(std::uint32_t over, std::uint32_t under) {
  const std::uint32_t alpha = over >> 24;
  if (alpha == 255) {
    return over;
  }
  std::uint32_t out = 0;
  for (const int shift : {0, 8, 16}) {
    const std::uint32_t mixed =
        ((over >> shift & 0xff) * alpha >> 8) + ((under >> shift & 0xff) * (255 - alpha) >> 8);
    out |= mixed << shift;
  }
  return out | ((255 * alpha >> 8) + ((under >> 24) * (255 - alpha) >> 8)) << 24;
}

// Alpha in five bits, all three channels at once, as the 16-bit blend has always been: an alpha
// under 8 leaves the pixel as it was.
std::uint16_t Blend565(std::uint32_t over, std::uint16_t under) {
  const std::uint32_t alpha = over >> 27;
  if (alpha == 0) {
    return under;
  }
  if (alpha == 31) {
    return To565(over);
  }
  const std::uint32_t source = ((over & 0xfc00) << 11) + (over >> 8 & 0xf800) + (over >> 3 & 0x1f);
  std::uint32_t target = (under | static_cast<std::uint32_t>(under) << 16) & 0x07e0f81f;
  target += (source - target) * alpha >> 5;
  target &= 0x07e0f81f;
  return static_cast<std::uint16_t>(target | target >> 16);
}

// The top two bits, which a 30-bit screen does not show, are left clear.
std::uint32_t Blend2101010(std::uint32_t over, std::uint32_t under) {
  const std::uint32_t alpha = over >> 24;
  const std::uint32_t red = Widened(over >> 16 & 0xff);
  const std::uint32_t green = Widened(over >> 8 & 0xff);
  const std::uint32_t blue = Widened(over & 0xff);
  return Blend10(red, under >> 20 & 0x3ff, alpha) << 20 |
         Blend10(green, under >> 10 & 0x3ff, alpha) << 10 | Blend10(blue, under & 0x3ff, alpha);
}

}  // namespace

void CopyPixels(const PixelView& from, const Rect& source, const PixelView& to, int x, int y) {
  Clipped clip;
  if (!Clip(source, from.width, from.height, to, x, y, clip)) {
    return;
  }
  const int bytes = BytesPerPixel(to.format);
  for (int row = 0; row < clip.to.height; ++row) {
    const std::uint8_t* in = from.Row(clip.fromY + row) + clip.fromX * BytesPerPixel(from.format);
    std::uint8_t* out = to.Row(clip.to.y + row) + clip.to.x * bytes;
    if (from.format == to.format) {
      std::memcpy(out, in,
                  static_cast<std::size_t>(clip.to.width) * static_cast<std::size_t>(bytes));
      continue;
    }
    assert(from.format == PixelFormat::Xrgb8888 && to.format == PixelFormat::Rgb565);
    const auto* words = reinterpret_cast<const std::uint32_t*>(in);
    auto* shorts = reinterpret_cast<std::uint16_t*>(out);
    for (int column = 0; column < clip.to.width; ++column) {
      shorts[column] = To565(words[column]);
    }
  }
}

namespace {

// One row of ARGB pixels blended over `width` pixels of a row of `Pixel`s.
template <typename Pixel, typename Blend>
void BlendRow(const std::uint32_t* in, std::uint8_t* out, int width, Blend blend) {
  auto* target = reinterpret_cast<Pixel*>(out);
  for (int column = 0; column < width; ++column) {
    const std::uint32_t pixel = in[column];
    if (pixel >> 24 != 0) {
      target[column] = blend(pixel, target[column]);
    }
  }
}

}  // namespace

void BlendPixels(const ArgbView& from, const Rect& source, const PixelView& to, int x, int y) {
  Clipped clip;
  if (!Clip(source, from.width, from.height, to, x, y, clip)) {
    return;
  }
  for (int row = 0; row < clip.to.height; ++row) {
    const std::uint32_t* in = from.Row(clip.fromY + row) + clip.fromX;
    std::uint8_t* out = to.Row(clip.to.y + row) + clip.to.x * BytesPerPixel(to.format);
    switch (to.format) {
      case PixelFormat::Xrgb8888:
        BlendRow<std::uint32_t>(in, out, clip.to.width, BlendXrgb);
        break;
      case PixelFormat::Rgb565:
        BlendRow<std::uint16_t>(in, out, clip.to.width, Blend565);
        break;
      case PixelFormat::Xrgb2101010:
        BlendRow<std::uint32_t>(in, out, clip.to.width, Blend2101010);
        break;
    }
  }
}

void ClearPixels(const PixelView& to, const Rect& rect) {
  const Rect visible = Intersection(rect, {0, 0, to.width, to.height});
  const int bytes = BytesPerPixel(to.format);
  for (int row = 0; row < visible.height; ++row) {
    std::memset(to.Row(visible.y + row) + visible.x * bytes, 0,
                static_cast<std::size_t>(visible.width) * static_cast<std::size_t>(bytes));
  }
}

}  // namespace riddled::platform::pixels
