// Drawing one picture into another, with 30-bit targets blended here.
#include "platform/sdl/PictureBlit.h"

#include <cstdint>

#include "platform/PlatformError.h"

namespace riddled::platform::sdl {

namespace {

// An 8-bit channel as ten bits, its top bits repeated below: 0 stays 0 and 255 becomes 1023.
std::uint32_t Widened(std::uint32_t channel) { return channel << 2 | channel >> 6; }

// Straight alpha over ten bits, rounded to the nearest.
std::uint32_t Blend(std::uint32_t over, std::uint32_t under, std::uint32_t alpha) {
  return (over * alpha + under * (255 - alpha) + 127) / 255;
}

void BlitInto2101010(SDL_Surface* from, const SDL_Rect& source, SDL_Surface* to,
                     const SDL_Rect& place) {
  SDL_Rect visible;
  if (!SDL_IntersectRect(&place, &to->clip_rect, &visible)) {
    return;
  }
  const int fromX = source.x + visible.x - place.x;
  const int fromY = source.y + visible.y - place.y;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(from, &mode);
  const bool blend = mode != SDL_BLENDMODE_NONE;
  for (int row = 0; row < visible.h; ++row) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(
                         static_cast<const std::uint8_t*>(from->pixels) +
                         static_cast<std::ptrdiff_t>(fromY + row) * from->pitch) +
                     fromX;
    auto* out =
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(to->pixels) +
                                         static_cast<std::ptrdiff_t>(visible.y + row) * to->pitch) +
        visible.x;
    for (int column = 0; column < visible.w; ++column) {
      const std::uint32_t pixel = in[column];
      const std::uint32_t alpha = blend ? pixel >> 24 : 255;
      if (alpha == 0) {
        continue;
      }
      const std::uint32_t red = Widened(pixel >> 16 & 0xff);
      const std::uint32_t green = Widened(pixel >> 8 & 0xff);
      const std::uint32_t blue = Widened(pixel & 0xff);
      const std::uint32_t under = out[column];
      // The top two bits, which a 30-bit screen does not show, are left clear.
      out[column] = Blend(red, under >> 20 & 0x3ff, alpha) << 20 |
                    Blend(green, under >> 10 & 0x3ff, alpha) << 10 |
                    Blend(blue, under & 0x3ff, alpha);
    }
  }
}

}  // namespace

void BlitPicture(SDL_Surface* from, const SDL_Rect& source, SDL_Surface* to, SDL_Rect place) {
  if (to->format->format != SDL_PIXELFORMAT_ARGB2101010 ||
      from->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Rect part = source;
    if (SDL_BlitSurface(from, &part, to, &place) != 0) {
      throw PlatformError("failed to draw the window", SDL_GetError());
    }
    return;
  }
  // Clipped to the picture first, as SDL does, with the place moved and cut to match.
  const SDL_Rect whole{0, 0, from->w, from->h};
  SDL_Rect part;
  if (!SDL_IntersectRect(&source, &whole, &part)) {
    return;
  }
  place = {place.x + part.x - source.x, place.y + part.y - source.y, part.w, part.h};
  BlitInto2101010(from, part, to, place);
}

}  // namespace riddled::platform::sdl
