// Taking a picture of the screen into the background, in two halves with the caller's work between.
#pragma once

#include <optional>

#include "platform/Picture.h"

namespace riddled::forms {
class Form;
class Image;
}  // namespace riddled::forms

namespace riddled::capture {

// The bitmap picture format a shot asks for.
inline constexpr int CF_BITMAP = 2;

class ScreenCapture {
 public:
  ScreenCapture(forms::Form& form, forms::Image& background)
      : form_(form), background_(background) {}

  // Takes the picture of the screen now. While the window is hidden that is the desktop; once the
  // window covers the display, the screen is the window's own frame, so it is composed directly
  // instead of read back from the window system. That is exact even when a compositor shows the
  // window a frame late, keeps other windows' pop-ups out of the background, and costs no round
  // trip. Throws PlatformError when the desktop cannot be read.
  void RequestCapture();

  // Runs the waiting events once, then makes the picture taken the background's, releasing the
  // one before. Every format gives the same picture: it never goes through the clipboard, so
  // whatever the user copied stays theirs.
  void CollectCapture(std::optional<int> format = std::nullopt);

 private:
  forms::Form& form_;
  forms::Image& background_;
  platform::PicturePtr pending_;
};

}  // namespace riddled::capture
