// The window's pointer: a picture in 32-bit ARGB, through the RENDER extension.
#pragma once

#include "platform/formats/IconFile.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::platform::x11 {

// Owns one X cursor made of `pixels`, its hot spot at their centre. Throws PlatformError when
// the server cannot make one.
class X11Cursor {
 public:
  X11Cursor(_XDisplay* display, const formats::PixelBuffer& pixels);
  ~X11Cursor();
  X11Cursor(const X11Cursor&) = delete;
  X11Cursor& operator=(const X11Cursor&) = delete;

  unsigned long Id() const { return cursor_; }

 private:
  _XDisplay* display_;
  unsigned long cursor_ = 0;
};

}  // namespace riddled::platform::x11
