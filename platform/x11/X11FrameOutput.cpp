// The window's frames put through MIT-SHM, band by band.
#include "platform/x11/X11FrameOutput.h"

namespace riddled::platform::x11 {

void X11FrameOutput::Send(const pixels::FramePainter& painter, const Frame& frame,
                          std::span<const Rect> rects) {
  for (const Rect& rect : rects) {
    // Each band is drawn in the window's own format: the pictures are converted into it as they
    // are drawn, a 16-bit window's included.
    output_.Send(rect, [&](std::uint8_t* pixels, int pitch, const Rect& band) {
      painter.Draw(frame, {pixels, band.width, band.height, pitch, output_.Format()}, band.x,
                   band.y);
    });
  }
  output_.Flush();
}

}  // namespace riddled::platform::x11
