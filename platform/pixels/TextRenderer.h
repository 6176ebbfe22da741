// Text drawn with FreeType: the letters of a face fontconfig finds, unsmoothed, wrapped at a
// width, as ARGB pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/TextStyle.h"
#include "platform/pixels/FontLookup.h"

namespace riddled::platform::pixels {

struct RenderedText {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // the style's colour where a letter is, clear elsewhere
};

class TextRenderer {
 public:
  // The first text waits for `fonts`, when given, before it looks for a font.
  explicit TextRenderer(std::unique_ptr<FontConfigWarmUp> fonts = nullptr);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // `text` (UTF-8) in the style's font at `pixels` pixels a line, its lines broken at spaces so
  // that none is wider than `wrapWidth` pixels where a break allows, and at every line break.
  // Each pixel is either fully the colour or fully clear: the credit line is drawn again over
  // its own copy in the background after every shot, and smoothed edges blended over themselves
  // would thicken shot by shot. Throws PlatformError when no font is found or it cannot be read.
  RenderedText Render(std::string_view text, const TextStyle& style, int pixels, int wrapWidth);

 private:
  struct Library;
  std::unique_ptr<FontConfigWarmUp> fonts_;
  std::unique_ptr<Library> library_;
};

}  // namespace riddled::platform::pixels
