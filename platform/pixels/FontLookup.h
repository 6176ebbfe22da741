// Finding the font file for a font the program names, through fontconfig.
#pragma once

#include <optional>
#include <string>
#include <thread>

#include "platform/TextStyle.h"

namespace riddled::platform::pixels {

// The file of the face the system uses for `font` (Arial bold italic becomes Liberation Sans
// Bold Italic on most Linux systems); failing that, any sans face in that style with the letters
// the character set asks for. Empty when there is none.
std::optional<std::string> FindFontFile(const Font& font);

// Loads fontconfig's configuration and caches (about 10 ms) on a thread of its own, started at
// construction so that it overlaps the window's creation. Wait before the first FindFontFile.
class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  ~FontConfigWarmUp() { Wait(); }
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  void Wait() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  std::thread thread_;
};

}  // namespace riddled::platform::pixels
