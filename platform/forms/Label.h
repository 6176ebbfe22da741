// A windowless text object with a transparent background: only its letters are drawn.
#pragma once

#include <string>

#include "platform/Picture.h"
#include "platform/TextStyle.h"
#include "platform/forms/Control.h"

namespace riddled::platform {
class Platform;
class Window;
}  // namespace riddled::platform

namespace riddled::forms {

class Label : public Control {
 public:
  std::string Caption;
  platform::TextStyle Style;

  // The letters, wrapped at the object's width, at the window's display scale; rendered on the
  // first paint that needs them, and again when the scale changes. Empty when they cannot be
  // rendered (no font): that is said once and the rest still works.
  const platform::Picture* Rendered(platform::Window& window, platform::Platform& platform);

 private:
  platform::PicturePtr rendered_;
  std::string renderedCaption_;
  int renderedWidth_ = -1;
  float renderedScale_ = 0;
  bool failed_ = false;
};

}  // namespace riddled::forms
