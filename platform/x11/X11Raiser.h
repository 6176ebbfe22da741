// Keeping a window above every other on its screen, from a connection and a thread of its own.
#pragma once

#include <thread>

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display
union _XEvent;     // NOLINT(bugprone-reserved-identifier): Xlib's own name for an XEvent

namespace riddled::platform::x11 {

class X11Raiser {
 public:
  // Starts watching `window` at once; whenever anything comes to lie over it (a window mapped or
  // raised, a panel, a notification, another override-redirect window), raises it again. Throws
  // PlatformError when the display cannot be opened, std::system_error when a descriptor or
  // the thread cannot be had.
  explicit X11Raiser(unsigned long window);
  ~X11Raiser();
  X11Raiser(const X11Raiser&) = delete;
  X11Raiser& operator=(const X11Raiser&) = delete;

 private:
  void Run();
  void Close();
  // Whether the event may mean that something now lies over the window.
  bool Covers(const _XEvent& event) const;

  unsigned long window_;
  _XDisplay* display_ = nullptr;
  // Written to end the thread, which waits on the X connection and on this pipe together.
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace riddled::platform::x11
