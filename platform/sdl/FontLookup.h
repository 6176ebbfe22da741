// Finding the font file for a font the program names, through fontconfig.
#pragma once

#include <optional>
#include <string>

#include "platform/TextStyle.h"

namespace riddled::platform::sdl {

// The file of the face the system uses for `font` (Arial bold italic becomes Liberation Sans
// Bold Italic on most Linux systems); failing that, any sans face in that style with the letters
// the character set asks for. Empty when there is none.
std::optional<std::string> FindFontFile(const Font& font);

}  // namespace riddled::platform::sdl
