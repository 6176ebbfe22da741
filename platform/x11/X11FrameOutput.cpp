// The window's frames put through MIT-SHM, band by band.
#include "platform/x11/X11FrameOutput.h"

#include <vector>

namespace riddled::platform::x11 {

void X11FrameOutput::Send(const pixels::FramePainter& painter, const Frame& frame,
                          std::span<const Rect> rects) {
  // Each band is drawn in the window's own format: the pictures are converted into it as they
  // are drawn, a 16-bit window's included.
  auto draw = [&](const Rect& rect) {
    output_.Send(rect, [&](std::uint8_t* pixels, int pitch, const Rect& band) {
      painter.Draw(frame, {pixels, band.width, band.height, pitch, output_.Format()}, band.x,
                   band.y);
    });
  };
  const std::optional<pixels::PixelView> bottom = painter.BottomPixels(frame, output_.Format());
  if (bottom && output_.Keeps(bottom->data, bottom->pitch)) {
    // The screen's picture is put from the memory it was read into, and only what lies over it
    // is drawn, after it: the window ends with the same pixels, the first whole frame without a
    // screen's worth of bands drawn and waited for.
    std::vector<Rect> over;
    for (const Rect& rect : rects) {
      output_.PutKept(bottom->data, rect);
      const std::vector<Rect> lying = painter.OverBottom(frame, rect);
      over.insert(over.end(), lying.begin(), lying.end());
    }
    for (const Rect& rect : over) {
      draw(rect);
    }
  } else {
    for (const Rect& rect : rects) {
      draw(rect);
    }
  }
  output_.Flush();
}

}  // namespace riddled::platform::x11
