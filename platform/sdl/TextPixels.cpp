// SDL_ttf's rendering, copied out of SDL's surface.
#include "platform/sdl/TextPixels.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/PlatformError.h"
#include "platform/Twips.h"
#include "platform/sdl/FontFile.h"
#include "platform/sdl/FontLookup.h"
#include "platform/sdl/SdlHandles.h"

namespace riddled::platform::sdl {

namespace {

// Finds a font for the style, opens it with SDL_ttf, renders the text and copies the result row by
// row into a tightly packed array the caller owns. A step that fails in SDL or SDL_ttf goes
// through Fail, which reads SDL's latest error, so no other SDL call may come between. SDL and
// SDL_ttf objects are released by their handles on return or throw.
[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what, SDL_GetError()); }

}  // namespace

wayland::TextPixels RenderTextPixels(std::string_view text, const TextStyle& style, int wrapWidth,
                                     float scale) {
  const std::optional<std::string> file = FindFontFile(style.font);
  if (!file) {
    throw PlatformError("failed to find a font", style.font.name + " bold italic with Cyrillic");
  }
  if (!TTF_WasInit() && TTF_Init() != 0) {
    Fail("failed to start the font renderer");
  }
  // Declared before the font, so it is destroyed after it: SDL_ttf goes on reading these bytes for
  // as long as the font is open. The 1 below makes SDL_ttf close the stream, not free the bytes.
  const FontFile bytes(*file);
  std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> font(
      TTF_OpenFontRW(
          SDL_RWFromConstMem(bytes.Bytes().data(), static_cast<int>(bytes.Bytes().size())), 1,
          FontPixels(style.font, scale)),
      &TTF_CloseFont);
  if (!font) {
    Fail("failed to open " + *file);
  }
  const SDL_Color colour{style.colour.red, style.colour.green, style.colour.blue, 255};
  // Unsmoothed: the credit line is drawn again over its own copy in the background after every
  // shot, and smoothed edges blended over themselves would thicken shot by shot.
  SurfaceHandle surface(TTF_RenderUTF8_Solid_Wrapped(font.get(), std::string(text).c_str(), colour,
                                                     static_cast<Uint32>(wrapWidth)));
  if (!surface) {
    Fail("failed to render text");
  }
  // Solid text comes as palette indices with a colour key; the conversion turns the key into zero
  // alpha.
  SurfaceHandle argb(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) {
    Fail("failed to keep rendered text");
  }
  wayland::TextPixels pixels{argb->w, argb->h, {}};
  pixels.argb.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
  for (int y = 0; y < argb->h; ++y) {
    // Rows are `pitch` bytes apart in the surface but exactly `w` pixels apart here: at width 3,
    // row 2 starts at element 6.
    std::memcpy(pixels.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->w),
                static_cast<const std::uint8_t*>(argb->pixels) +
                    static_cast<std::ptrdiff_t>(y) * argb->pitch,
                static_cast<std::size_t>(argb->w) * 4);
  }
  return pixels;
}

}  // namespace riddled::platform::sdl
