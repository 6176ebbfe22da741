// Owning handles for the Xlib objects the tests and benchmarks make.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace riddled::test {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// XDestroyImage is a macro, so it cannot be a deleter itself.
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// What Xlib hands out to be released with XFree: property data, window lists, cursor images.
struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

}  // namespace riddled::test
