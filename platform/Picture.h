// A picture the window can draw: a screen capture, an icon, rendered text or a composed frame.
#pragma once

#include <memory>

namespace riddled::platform {

// Each back end keeps its own pixels (a texture, a bitmap) behind this; the program only sees
// the size. Pictures are owned through unique_ptr, so assigning a new one releases the old.
class Picture {
 public:
  virtual ~Picture() = default;
  // The picture's own pixels.
  virtual int WidthPixels() const = 0;
  virtual int HeightPixels() const = 0;
  // The carried pictures (decoded from .ico bytes) count logical pixels: drawn, each of their
  // pixels becomes a block of screen pixels as large as the display's scale. Screen captures,
  // composed frames and text rendered at the display's scale are made of screen pixels, and are
  // drawn one to one.
  virtual bool Logical() const { return false; }
};

using PicturePtr = std::unique_ptr<Picture>;

}  // namespace riddled::platform
