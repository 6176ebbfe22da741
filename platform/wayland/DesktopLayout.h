// Where each output's part of the desktop lies in the window's one frame, each in its own pixels.
#pragma once

#include <span>
#include <vector>

#include "platform/Monitors.h"
#include "platform/Rect.h"

namespace riddled::platform::wayland {

// An output as the window covers it: its place in the compositor's layout, in the desktop's
// coordinates, the pixels its window's buffers have, and its own scale (pixels per surface
// unit), which differs from pixels per desktop unit where the desktop's coordinates are the
// outputs' own pixels.
struct OutputPlace {
  Rect logical;
  int pixelWidth = 0;
  int pixelHeight = 0;
  float scale = 1.0f;
};

// The frame is laid out at the highest scale among the outputs, so that no two outputs' parts
// overlap; each part is that output's own pixels, one to one, so every output is exact whatever
// the others' scales. A part at a lower scale than the highest leaves a gap beside it that no
// output shows (PlaceOnAMonitor keeps things out of it).
struct DesktopLayout {
  Rect desktop;             // the bounding box of the outputs, in logical pixels
  std::vector<Rect> parts;  // each output's part of the frame, in the frame's pixels
  int width = 0;            // the frame's size: the bounding box of the parts
  int height = 0;
  float scale = 1.0f;  // the layout scale of the output nearest the desktop's top-left corner
};

DesktopLayout LayOut(std::span<const OutputPlace> outputs);

// The frame's pixel under the point (x, y) of an output's window, in its surface units, the
// window being `surfaceWidth` by `surfaceHeight` of them: the pixel where that point starts.
PixelPoint FramePoint(const Rect& part, int surfaceWidth, int surfaceHeight, double x, double y);

}  // namespace riddled::platform::wayland
