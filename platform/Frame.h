// One frame of the window: its pictures from the bottom up, each at a pixel position.
#pragma once

#include <optional>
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

// A part of a window whose monitors have different scales: the window pixels one monitor shows,
// and that monitor's scale.
struct WindowPart {
  Rect pixels;
  float scale = 1.0f;
  bool operator==(const WindowPart&) const = default;
};

// A picture drawn with its top-left corner at (x, y), showing at most clipWidth by clipHeight
// pixels of it (the box of the object that shows it). All in screen pixels. A layer meant for
// one part of a window of several scales (its credit line, a hole) shows only inside that part
// and at its scale; any other at the window's own.
struct Layer {
  Layer() = default;
  Layer(const Picture* shown, int left, int top, int width, int height,
        std::optional<WindowPart> onPart = std::nullopt)
      : picture(shown), x(left), y(top), clipWidth(width), clipHeight(height), part(onPart) {}

  const Picture* picture = nullptr;
  int x = 0;
  int y = 0;
  int clipWidth = 0;
  int clipHeight = 0;
  std::optional<WindowPart> part;

  // The part that shows, in window pixels, on a display of the given scale: the picture as it
  // is drawn there, cut to its object's box (and to its part of the window). Every back end
  // draws exactly this.
  Rect Shown(float scale) const {
    const float drawnAt = part ? part->scale : scale;
    const Rect shown =
        Intersection({x, y, DrawnWidth(*picture, drawnAt), DrawnHeight(*picture, drawnAt)},
                     {x, y, clipWidth, clipHeight});
    return part ? Intersection(shown, part->pixels) : shown;
  }
};

using Frame = std::vector<Layer>;

}  // namespace riddled::platform
