// Laying out and drawing text with FreeType's one-bit glyphs.
#include "platform/pixels/TextRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "platform/PlatformError.h"
#include "platform/pixels/FontFile.h"

namespace riddled::platform::pixels {

namespace {

// 26.6 fixed point rounded up to whole pixels, as font metrics are.
int Ceil(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }
// Rounds down for negative values too: -1 gives -1, where dividing by 64 would give 0 and shift
// the letter right.
int Floor(FT_Pos value) { return static_cast<int>(value >> 6); }

// The code points of UTF-8 text; a malformed byte stands for itself.
std::u32string Decode(std::string_view text) {
  // The lead byte tells how many bytes follow, and each adds six bits: D0 9F gives 0x10, then 0x10
  // << 6 | 0x1F = 0x41F. When a sequence is cut short or a following byte is not 10xxxxxx, only
  // the lead is taken and decoding resumes at the very next byte, so no input is skipped.
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    char32_t point = extra == 0 ? lead : lead & (0x3f >> extra);
    bool good = i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; good && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      good = (next & 0xc0) == 0x80;
      point = point << 6 | (next & 0x3f);
    }
    if (!good) {
      out.push_back(lead);
      ++i;
      continue;
    }
    out.push_back(point);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

// FreeType's state, kept between calls. The face reads straight from the mapped file, so `file`
// must outlive it: the destructor's body releases the face, then the library, and only afterwards
// are the members, the mapping among them, destroyed.
struct TextRenderer::Library {
  FT_Library library = nullptr;
  std::optional<std::string> path;
  std::unique_ptr<FontFile> file;
  FT_Face face = nullptr;
  int pixels = 0;

  ~Library() {
    if (face) {
      FT_Done_Face(face);
    }
    if (library) {
      FT_Done_FreeType(library);
    }
  }
};

TextRenderer::TextRenderer(std::unique_ptr<FontConfigWarmUp> fonts)
    : fonts_(std::move(fonts)), library_(std::make_unique<Library>()) {}

TextRenderer::~TextRenderer() = default;

// Opens a face on the first call and keeps it: later calls take only size, colour and wrapping
// from their arguments. Letters are first placed line by line in 26.6 units, each with a copy of
// its bits; only then is the picture's size known, and a second pass draws them into it.
RenderedText TextRenderer::Render(std::string_view text, const TextStyle& style, int pixels,
                                  int wrapWidth) {
  Library& lib = *library_;
  if (!lib.face) {
    if (fonts_) {
      // Joins the warm-up thread before this one enters fontconfig.
      fonts_->Wait();
    }
    lib.path = FindFontFile(style.font);
    if (!lib.path) {
      throw PlatformError("failed to find a font", style.font.name + " bold italic with Cyrillic");
    }
    if (FT_Init_FreeType(&lib.library) != 0) {
      throw PlatformError("failed to start the font renderer", "FreeType did not start");
    }
    lib.file = std::make_unique<FontFile>(*lib.path);
    const auto bytes = lib.file->Bytes();
    if (FT_New_Memory_Face(lib.library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                           &lib.face) != 0) {
      lib.face = nullptr;
      throw PlatformError("failed to open " + *lib.path, "not a font FreeType reads");
    }
  }
  FT_Face face = lib.face;
  if (lib.pixels != pixels) {
    // With both resolutions 0 FreeType assumes 72 dpi, where a point is a pixel, so the size in
    // 26.6 points is `pixels` * 64.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels) * 64, 0, 0) != 0) {
      throw PlatformError("failed to open " + *lib.path, "no size " + std::to_string(pixels));
    }
    lib.pixels = pixels;
  }
  const FT_Fixed yScale = face->size->metrics.y_scale;
  const int ascent = Ceil(FT_MulFix(face->ascender, yScale));
  // The descender is negative below the baseline, so subtracting it adds the depth.
  const int lineHeight = Ceil(FT_MulFix(face->ascender - face->descender, yScale));
  const int lineSkip = Ceil(FT_MulFix(face->height, yScale));

  // Each letter's place on its line, in 26.6 pixels from the line's start, and its one-bit
  // picture, rendered once.
  struct Placed {
    FT_Pos x = 0;
    int line = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    std::vector<unsigned char> bits;
  };
  const std::u32string points = Decode(text);
  std::vector<Placed> placed;
  std::vector<FT_Pos> lineWidths{0};
  // Lines are laid out word by word: a word that would cross the wrap width starts a new line,
  // unless it is the first on its line.
  std::size_t i = 0;
  int line = 0;
  FT_Pos pen = 0;
  const FT_Pos wrap = static_cast<FT_Pos>(wrapWidth) * 64;
  while (i < points.size()) {
    if (points[i] == U'\n') {
      ++line;
      lineWidths.push_back(0);
      pen = 0;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < points.size() && points[end] != U' ' && points[end] != U'\n') {
      ++end;
    }
    // The word with the spaces after it.
    std::size_t next = end;
    while (next < points.size() && points[next] == U' ') {
      ++next;
    }
    std::vector<Placed> word;
    FT_Pos wordPen = pen;
    FT_Pos inkEnd = pen;
    // Starts afresh with each word, so no kerning is applied across a word's start, and a word
    // moved to a new line keeps its inner spacing.
    FT_UInt previous = 0;
    for (std::size_t k = i; k < next; ++k) {
      const FT_UInt glyph = FT_Get_Char_Index(face, points[k]);
      if (previous && glyph && FT_HAS_KERNING(face)) {
        FT_Vector kerning{};
        FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
        wordPen += kerning.x;
      }
      if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        continue;
      }
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      Placed letter;
      letter.x = wordPen;
      letter.line = line;
      // A glyph without a bitmap, such as a space, keeps zero width and rows: it draws nothing but
      // still moves the pen. The bits are copied because the next FT_Load_Glyph reuses the slot.
      if (bitmap.buffer && bitmap.pixel_mode == FT_PIXEL_MODE_MONO && bitmap.pitch > 0) {
        letter.left = slot->bitmap_left;
        letter.top = slot->bitmap_top;
        letter.width = static_cast<int>(bitmap.width);
        letter.rows = static_cast<int>(bitmap.rows);
        letter.pitch = bitmap.pitch;
        letter.bits.assign(bitmap.buffer,
                           bitmap.buffer + static_cast<std::ptrdiff_t>(letter.pitch) * letter.rows);
      }
      word.push_back(std::move(letter));
      wordPen += face->glyph->advance.x;
      // Spaces after the word move the pen but do not count as ink, so they never cause a wrap or
      // widen the line.
      if (k < end) {
        inkEnd = wordPen;
      }
      previous = glyph;
    }
    // Moves the whole word to the next line by taking off the pen it started from. With a wrap
    // width of 100 pixels (6400), a word from 5120 to 7040 crosses it and becomes 0 to 1920 on the
    // new line. A wrap width of 0 turns wrapping off; an overlong word at the line's start stays
    // and overruns.
    if (pen > 0 && wrap > 0 && inkEnd > wrap) {
      ++line;
      lineWidths.push_back(0);
      const FT_Pos shift = pen;
      for (Placed& letter : word) {
        letter.x -= shift;
        letter.line = line;
      }
      inkEnd -= shift;
      wordPen -= shift;
    }
    lineWidths[static_cast<std::size_t>(line)] = inkEnd;
    placed.insert(placed.end(), std::make_move_iterator(word.begin()),
                  std::make_move_iterator(word.end()));
    pen = wordPen;
    i = next;
  }

  RenderedText out;
  for (const FT_Pos width : lineWidths) {
    out.width = std::max(out.width, Ceil(width));
  }
  // Slanted letters reach past their advance: the picture is as wide as their ink too.
  for (const Placed& letter : placed) {
    out.width = std::max(out.width, Floor(letter.x) + letter.left + letter.width);
  }
  // Empty text still gives a picture, one clear pixel wide and one line high.
  out.width = std::max(out.width, 1);
  // The first line takes its full height and each further one a line skip: heights of 19 and 18
  // give 55 for three lines.
  out.height = lineHeight + lineSkip * (static_cast<int>(lineWidths.size()) - 1);
  out.argb.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  // Alpha is 255 for ink and stays 0 elsewhere, which is what makes SoftPicture find the text
  // solid or clear.
  const std::uint32_t colour = 0xff000000u | static_cast<std::uint32_t>(style.colour.red) << 16 |
                               static_cast<std::uint32_t>(style.colour.green) << 8 |
                               style.colour.blue;
  for (const Placed& letter : placed) {
    const int left = Floor(letter.x) + letter.left;
    const int top = letter.line * lineSkip + ascent - letter.top;
    for (int row = 0; row < letter.rows; ++row) {
      const int y = top + row;
      if (y < 0 || y >= out.height) {
        continue;
      }
      const unsigned char* bits =
          letter.bits.data() + static_cast<std::ptrdiff_t>(row) * letter.pitch;
      for (int column = 0; column < letter.width; ++column) {
        const int x = left + column;
        // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1 under mask
        // 0x20. Ink beyond the picture's edges is dropped.
        if (x >= 0 && x < out.width && (bits[column >> 3] & (0x80 >> (column & 7)))) {
          out.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                   static_cast<std::size_t>(x)] = colour;
        }
      }
    }
  }
  return out;
}

}  // namespace riddled::platform::pixels
