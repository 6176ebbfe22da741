// Keeping a window above every other on its screen, and letting go of the screen when a screen
// saver or locker comes, from a connection and a thread of its own.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "platform/Rect.h"
#include "platform/x11/RaiseBudget.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display
union _XEvent;     // NOLINT(bugprone-reserved-identifier): Xlib's own name for an XEvent

namespace riddled::platform::x11 {

class X11Raiser {
 public:
  // Starts watching `window`, which holds the keyboard and the pointer over `windowDisplay`
  // (its own connection, which this thread also uses: Xlib 1.8 makes every connection safe
  // between threads). Whenever anything comes to lie over the window (a window mapped or
  // raised, a panel, a notification), raises it again, a few times a second at most. Whenever
  // the window loses a grab, takes it back. Lets go (see LetGo) when the X screen saver turns on,
  // when another client shows a window over the whole screen or makes one that stays (what
  // screen lockers and savers do), when another client keeps raising a window over it, or when a
  // grab cannot be taken back within 100 ms. Throws PlatformError when the display cannot be
  // opened, std::system_error when a descriptor or the thread cannot be had.
  X11Raiser(_XDisplay* windowDisplay, unsigned long window);
  ~X11Raiser();
  X11Raiser(const X11Raiser&) = delete;
  X11Raiser& operator=(const X11Raiser&) = delete;

  // From any thread, at once: unmaps the window, which gives the keyboard and the pointer back
  // to whoever asks next and the desktop back to the user, and asks the window to close
  // (WM_DELETE_WINDOW), as a window manager's close does. Nothing is raised or grabbed again.
  void LetGo();

 private:
  void Run();
  void Close();
  void Handle(const _XEvent& event);
  // The other client's window the event shows over ours, 0 when it names none, nothing when it
  // changes nothing on top.
  bool Covers(const _XEvent& event, unsigned long& by) const;
  // Whether another client's window, override-redirect, lies over the whole screen.
  bool IsLockerWindow(unsigned long window, bool overrideRedirect, int x, int y, int width,
                      int height) const;
  bool IsLockerWindow(unsigned long window) const;
  void Raise();
  void TakeBackGrabs();
  void EndHold();

  _XDisplay* windowDisplay_;
  unsigned long window_;
  _XDisplay* display_ = nullptr;
  // Where the window lies on the root: all of it.
  Rect area_;
  int saverEvents_ = -1;  // the screen saver extension's first event code
  RaiseBudget budget_;
  // Windows over the whole screen that other clients made, and when each is taken for a
  // locker's if it has not gone by then.
  struct Pending {
    unsigned long window;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Pending> lockers_;
  // Whether something may lie over the window since it was last raised.
  bool covered_ = false;
  bool ended_ = false;
  // Written to end the thread or to let go, read by the thread, which waits on the X connection
  // and on this pipe together.
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace riddled::platform::x11
