// Holding the X screen as a screen locker does: one window over the whole root that no window
// manager touches, above every other window, with the keyboard and the pointer to itself.
#pragma once

#include <functional>
#include <memory>

#include "platform/x11/X11Monitors.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::platform::x11 {

class X11Hold {
 public:
  // Claims the screen for this process through `window`, an override-redirect window over the
  // whole root made on `display` and still hidden, so that a second copy started meanwhile stops
  // before it covers anything; throws PlatformError when another copy holds it. The display
  // stays the caller's and outlives this.
  X11Hold(_XDisplay* display, unsigned long window);
  ~X11Hold();
  X11Hold(const X11Hold&) = delete;
  X11Hold& operator=(const X11Hold&) = delete;

  // The root window's size and its monitors, in root pixels.
  const Desktop& Layout() const { return desktop_; }

  // Takes the keyboard and the pointer while the window is still hidden. While another client
  // holds either (an open menu, a drag, a screen locker), nothing is shown: it tries again every
  // few milliseconds until both are free, says once on stderr that it waits, and returns true.
  // False when they were free at once. Throws PlatformError when `stopRequested` says, while it
  // waits, that the user asked the program to end.
  bool TakeInput(const std::function<bool()>& stopRequested);

  // Once the window is mapped: keyboard and pointer go to it from now on, and it is on top. The
  // window that had the keyboard focus before gets it back when this ends.
  void Shown();

  // From now on keeps the window above whatever comes to lie over it; call once the window
  // exists for good.
  void Watch();

 private:
  void GiveFocusBack() const;

  _XDisplay* display_;  // the window's own connection
  unsigned long window_;
  Desktop desktop_;
  // What had the keyboard focus before the window took it, and how the focus was to revert;
  // `focusTaken_` once it did.
  unsigned long focusBefore_ = 0;
  int revertBefore_ = 0;
  bool focusTaken_ = false;
  std::unique_ptr<class X11Raiser> raiser_;
};

}  // namespace riddled::platform::x11
