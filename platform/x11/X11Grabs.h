// The grabs that keep every key and press to the window: the keyboard, and the pointer with the
// events the window reads.
#pragma once

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::platform::x11 {

// Each true when this client now holds it for `window`, also when it held it already.
bool GrabKeyboard(_XDisplay* display, unsigned long window);
bool GrabPointer(_XDisplay* display, unsigned long window);

}  // namespace riddled::platform::x11
