// How a text object's letters look.
#pragma once

#include <string>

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

// A point is 20 twips, so a font size becomes pixels the same way as every other measure.
inline constexpr float kTwipsPerPoint = 20.0f;

}  // namespace riddled::platform
