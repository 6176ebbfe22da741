// A picture the window can draw: a screen capture, an icon, rendered text or a composed frame.
#pragma once

#include <memory>

namespace riddled::platform {

// Each back end keeps its own pixels (a texture, a bitmap) behind this; the program only sees
// the size. Pictures are owned through unique_ptr, so assigning a new one releases the old.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual int WidthPixels() const = 0;
  virtual int HeightPixels() const = 0;
};

using PicturePtr = std::unique_ptr<Picture>;

}  // namespace riddled::platform
