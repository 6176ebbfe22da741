// One frame of the window: its pictures from the bottom up, each at a pixel position.
#pragma once

#include <vector>

#include "platform/Picture.h"
#include "platform/Rect.h"

namespace riddled::platform {

// A picture drawn unscaled with its top-left corner at (x, y), showing at most clipWidth by
// clipHeight pixels of it (the box of the object that shows it).
struct Layer {
  const Picture* picture = nullptr;
  int x = 0;
  int y = 0;
  int clipWidth = 0;
  int clipHeight = 0;

  // The part that shows, in window pixels: the picture cut to its object's box. Every back end
  // draws exactly this.
  Rect Shown() const {
    return Intersection({x, y, picture->WidthPixels(), picture->HeightPixels()},
                        {x, y, clipWidth, clipHeight});
  }
};

using Frame = std::vector<Layer>;

}  // namespace riddled::platform
