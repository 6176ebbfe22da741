// An ARGB cursor made through libXcursor, which hands it to the RENDER extension.
#include "platform/x11/X11Cursor.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>

#include "platform/PlatformError.h"

namespace riddled::platform::x11 {

namespace {

struct ImageDestroyer {
  void operator()(XcursorImage* image) const { XcursorImageDestroy(image); }
};

}  // namespace

X11Cursor::X11Cursor(Display* display, const formats::PixelBuffer& pixels) : display_(display) {
  std::unique_ptr<XcursorImage, ImageDestroyer> image(
      XcursorImageCreate(pixels.width, pixels.height));
  if (!image) {
    throw PlatformError("failed to create the pointer", "out of memory");
  }
  image->xhot = static_cast<XcursorDim>(pixels.width / 2);
  image->yhot = static_cast<XcursorDim>(pixels.height / 2);
  // The pixels as they are: every one is fully opaque or fully clear, which premultiplied alpha
  // leaves as it is.
  std::copy(pixels.pixels.begin(), pixels.pixels.end(), image->pixels);
  cursor_ = XcursorImageLoadCursor(display, image.get());
  if (!cursor_) {
    throw PlatformError("failed to create the pointer", "the X server made no colour cursor");
  }
}

X11Cursor::~X11Cursor() { XFreeCursor(display_, cursor_); }

}  // namespace riddled::platform::x11
