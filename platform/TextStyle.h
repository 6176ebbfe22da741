// How a text object's letters look.
#pragma once

#include <string>

#include "platform/Twips.h"

namespace riddled::platform {

struct Colour {
  unsigned char red = 0;
  unsigned char green = 0;
  unsigned char blue = 0;
};

struct Font {
  std::string name;
  float points = 0;
  bool bold = false;
  bool italic = false;
  int charset = 0;  // 204 asks for a face that has Cyrillic letters
};

struct TextStyle {
  Font font;
  Colour colour;
};

// A point is 20 twips, so a font size becomes pixels the same way as every other measure:
// 21.75 points are 29 pixels at scale 1 and 44 at 1.5.
inline constexpr float kTwipsPerPoint = 20.0f;

inline int FontPixels(const Font& font, float scale) {
  return PixelsFromTwips(font.points * kTwipsPerPoint, scale);
}

}  // namespace riddled::platform
