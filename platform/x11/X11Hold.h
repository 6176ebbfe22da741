// Holding the X screen as a screen locker does: one window over the whole root that no window
// manager touches, above every other window, with the keyboard and the pointer to itself.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/x11/X11Monitors.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::platform::x11 {

class X11Hold {
 public:
  // Claims the screen for this process through `window`, an override-redirect window over the
  // whole root made on `display` and still hidden, so that a second copy started meanwhile stops
  // before it covers anything; throws PlatformError when another copy holds it. The display
  // stays the caller's and outlives this. Its line for the user goes to `warn`.
  X11Hold(_XDisplay* display, unsigned long window, std::function<void(std::string_view)> warn);
  ~X11Hold();
  X11Hold(const X11Hold&) = delete;
  X11Hold& operator=(const X11Hold&) = delete;

  // The root window's size and its monitors, in root pixels.
  const Desktop& Layout() const { return desktop_; }

  // Takes the keyboard and the pointer while the window is still hidden. While another client
  // holds either (an open menu, a drag, a screen locker), nothing is shown: it tries again every
  // few milliseconds until both are free, says through `warn` that it waits, and returns true.
  // False when they were free at once. Throws PlatformError when `stopRequested` says, while it
  // waits, that the user asked the program to end.
  bool TakeInput(const std::function<bool()>& stopRequested);

  // Once the window is mapped: keyboard and pointer go to it from now on, and it is on top. The
  // window that had the keyboard focus before gets it back when this ends.
  void Shown();

  // From now on keeps the window above whatever comes to lie over it and its grabs held, and
  // lets go when a screen saver or locker comes (see X11Raiser); call once the window exists for
  // good.
  void Watch();

  // From any thread, once watching: lets go of the screen at once, as for a screen locker, and
  // asks the window to close. For the session's own lock, which the X server does not show.
  void LetGo();

 private:
  void GiveFocusBack() const;

  _XDisplay* display_;  // the window's own connection
  unsigned long window_;
  std::function<void(std::string_view)> warn_;
  Desktop desktop_;
  // What had the keyboard focus before the window took it, and how the focus was to revert;
  // `focusTaken_` once it did.
  unsigned long focusBefore_ = 0;
  int revertBefore_ = 0;
  bool focusTaken_ = false;
  std::unique_ptr<class X11Raiser> raiser_;
};

}  // namespace riddled::platform::x11
