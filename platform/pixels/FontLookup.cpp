// Finding a font file through fontconfig.
#include "platform/pixels/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace riddled::platform::pixels {

namespace {

// Turns a font request into a file path by asking fontconfig for its closest face and then
// checking that face, since the closest may still lack the style or the letters. FindFontFile
// tries the named family first, then sans-serif in the exact style, then sans-serif in whatever
// style comes. Each try builds its own pattern, freed by its handle on every return path. The
// warm-up thread runs the same FcInit, so that FindFontFile's own call finds the configuration
// loaded.
struct PatternDestroyer {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternHandle = std::unique_ptr<FcPattern, PatternDestroyer>;

// A letter the face must have for the character set: П for Cyrillic, A otherwise.
FcChar32 ProbeLetter(int charset) { return charset == 204 ? 0x041F : 'A'; }

std::optional<std::string> Match(const char* family, const Font& font, bool exactStyle) {
  PatternHandle pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternHandle match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) {
    return std::nullopt;
  }
  // Both will point into `match`, which owns them: they are not freed here, and the path is copied
  // out before `match` goes.
  FcChar8* file = nullptr;
  FcCharSet* letters = nullptr;
  int weight = 0;
  int slant = 0;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &letters) != FcResultMatch ||
      !FcCharSetHasChar(letters, ProbeLetter(font.charset))) {
    return std::nullopt;
  }
  // A face that states no weight or slant keeps 0, and so fails an exact request for bold or
  // italic.
  FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
  // A regular face would be slanted and thickened by the renderer, which looks wrong.
  if (exactStyle && ((font.bold && weight < FC_WEIGHT_BOLD) || (font.italic && slant == 0))) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(file));
}

}  // namespace

std::optional<std::string> FindFontFile(const Font& font) {
  if (!FcInit()) {
    return std::nullopt;
  }
  if (auto file = Match(font.name.c_str(), font, true)) {
    return file;
  }
  if (auto file = Match("sans-serif", font, true)) {
    return file;
  }
  return Match("sans-serif", font, false);
}

FontConfigWarmUp::FontConfigWarmUp() : thread_([] { FcInit(); }) {}

}  // namespace riddled::platform::pixels
