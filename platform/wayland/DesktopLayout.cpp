// Laying the outputs' parts out in the frame.
#include "platform/wayland/DesktopLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/Twips.h"

namespace riddled::platform::wayland {

namespace {

int Rounded(double value) { return static_cast<int>(std::lround(value)); }

Rect BoundingBox(const Rect& a, const Rect& b) {
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
          std::max(a.y + a.height, b.y + b.height) - top};
}

}  // namespace

// The work takes two passes because a part's position depends on the highest scale of all outputs,
// which is known only once each has been seen. With no outputs the default layout comes back, with
// no parts and a zero size.
DesktopLayout LayOut(std::span<const OutputPlace> outputs) {
  DesktopLayout layout;
  if (outputs.empty()) {
    return layout;
  }
  // Starting from a real output keeps the point (0, 0) out of the box when no output lies there.
  layout.desktop = outputs.front().logical;
  double highest = 0.0;
  for (const OutputPlace& output : outputs) {
    layout.desktop = BoundingBox(layout.desktop, output.logical);
    // Pixels per desktop unit, taken from widths alone: 3840 pixels over 1920 units give 2.0. A
    // logical width must not be zero.
    highest = std::max(highest, static_cast<double>(output.pixelWidth) / output.logical.width);
  }
  for (const OutputPlace& output : outputs) {
    // Positions are scaled by the highest ratio while sizes stay the output's own. With a
    // 3840-pixel output at 0 and a 1920-pixel one at 1920, each 1920 units wide, the second starts
    // at 3840 and the frame is 5760 wide.
    const Rect part{Rounded((output.logical.x - layout.desktop.x) * highest),
                    Rounded((output.logical.y - layout.desktop.y) * highest), output.pixelWidth,
                    output.pixelHeight};
    layout.parts.push_back(part);
    layout.width = std::max(layout.width, part.x + part.width);
    layout.height = std::max(layout.height, part.y + part.height);
  }
  const PixelPoint corner = PlaceOnAMonitor(layout.parts, {0, 0});
  for (std::size_t index = 0; index < outputs.size(); ++index) {
    const Rect& part = layout.parts[index];
    if (part.Contains(corner.x, corner.y)) {
      layout.scale = LayoutScale(outputs[index].scale);
      break;
    }
  }
  return layout;
}

PixelPoint FramePoint(const Rect& part, int surfaceWidth, int surfaceHeight, double x, double y) {
  const auto along = [](double at, int pixels, int surfaceSize) {
    // Clamping keeps a point on the far edge inside the part: 1920 of 1920 units over 3840 pixels
    // gives 3840, which becomes 3839.
    return std::clamp(static_cast<int>(std::floor(at * pixels / surfaceSize)), 0, pixels - 1);
  };
  return {part.x + along(x, part.width, surfaceWidth),
          part.y + along(y, part.height, surfaceHeight)};
}

}  // namespace riddled::platform::wayland
