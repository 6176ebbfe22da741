// Owning handles for the Xlib objects of our own connections.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace riddled::platform::x11 {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// What Xlib hands out to be released with XFree: property data, window lists, cursor images.
struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

}  // namespace riddled::platform::x11
