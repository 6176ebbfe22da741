// One frame of the window: its pictures from the bottom up, each at a pixel position.
#pragma once

#include <vector>

#include "platform/Picture.h"
#include "platform/Rect.h"
#include "platform/Twips.h"

namespace riddled::platform {

// How large a picture is drawn on a display of the given scale, in screen pixels: as it is, or
// enlarged by whole pixels when it counts logical ones.
inline int DrawnWidth(const Picture& picture, float scale) {
  return picture.Logical() ? PixelsFromLogical(picture.WidthPixels(), scale)
                           : picture.WidthPixels();
}
inline int DrawnHeight(const Picture& picture, float scale) {
  return picture.Logical() ? PixelsFromLogical(picture.HeightPixels(), scale)
                           : picture.HeightPixels();
}

// A picture drawn with its top-left corner at (x, y), showing at most clipWidth by clipHeight
// pixels of it (the box of the object that shows it). All in screen pixels.
struct Layer {
  const Picture* picture = nullptr;
  int x = 0;
  int y = 0;
  int clipWidth = 0;
  int clipHeight = 0;

  // The part that shows, in window pixels, on a display of the given scale: the picture as it
  // is drawn there, cut to its object's box. Every back end draws exactly this.
  Rect Shown(float scale) const {
    return Intersection({x, y, DrawnWidth(*picture, scale), DrawnHeight(*picture, scale)},
                        {x, y, clipWidth, clipHeight});
  }
};

using Frame = std::vector<Layer>;

}  // namespace riddled::platform
