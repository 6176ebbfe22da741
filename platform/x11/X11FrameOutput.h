// The window's frames drawn by the pictures library straight into the bands that go to the X
// server.
#pragma once

#include <memory>
#include <span>

#include "platform/Frame.h"
#include "platform/Rect.h"
#include "platform/pixels/FramePainter.h"
#include "platform/x11/X11ShmConnection.h"
#include "platform/x11/X11WindowOutput.h"

namespace riddled::platform::x11 {

class X11FrameOutput {
 public:
  // For `window` on `display`, through the connection the screen was read through when `handoff`
  // has it by the first frame. Throws PlatformError.
  X11FrameOutput(_XDisplay* display, unsigned long window,
                 std::shared_ptr<ShmConnectionHandoff> handoff)
      : output_(display, window, std::move(handoff)) {}

  // Draws each of `rects` of `frame` and shows them. Throws PlatformError.
  void Send(const pixels::FramePainter& painter, const Frame& frame, std::span<const Rect> rects);

  // The window's size in pixels and their format.
  int Width() const { return output_.Width(); }
  int Height() const { return output_.Height(); }
  pixels::PixelFormat Format() const { return output_.Format(); }

 private:
  X11WindowOutput output_;
};

}  // namespace riddled::platform::x11
