// Grabbing the keyboard and the pointer for the window.
#include "platform/x11/X11Grabs.h"

#include <X11/Xlib.h>

namespace riddled::platform::x11 {

namespace {

// Only the presses the window shoots at: every other pointer event would wake the program for
// nothing while the pointer is held.
constexpr unsigned kPointerEvents = ButtonPressMask;

}  // namespace

bool GrabKeyboard(Display* display, unsigned long window) {
  return XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
         GrabSuccess;
}

bool GrabPointer(Display* display, unsigned long window) {
  return XGrabPointer(display, window, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                      None, CurrentTime) == GrabSuccess;
}

}  // namespace riddled::platform::x11
