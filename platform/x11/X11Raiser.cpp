// Keeping a window on top and letting go for lockers: its VisibilityNotify and focus events, the
// root's new and restacked windows and the screen saver's notices, on a connection the window's
// own event loop does not read.
#include "platform/x11/X11Raiser.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Grabs.h"
#include "platform/x11/X11SharedSegment.h"

namespace riddled::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// What the pipe carries to the thread.
constexpr char kStop = 0;
constexpr char kLetGo = 1;

// How long a lost grab is tried again before the picture goes, and how often within that: keys
// typed meanwhile reach whatever window has the focus.
constexpr auto kTakeBackWithin = std::chrono::milliseconds(100);
constexpr auto kTakeBackEvery = std::chrono::milliseconds(5);

// How long a new window over the whole screen stays before it is taken for a locker's: well
// within the time lockers keep trying to grab (600 ms for slock, 1.1 s for xsecurelock).
constexpr auto kLockerStays = std::chrono::milliseconds(150);

const char* const kWhat = "failed to keep the window on top";

}  // namespace

X11Raiser::X11Raiser(Display* windowDisplay, unsigned long window)
    : windowDisplay_(windowDisplay), window_(window) {
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), kWhat);
  }
  try {
    display_ = OpenDisplay(kWhat, DisplayString(windowDisplay)).release();
  } catch (...) {
    Close();
    throw;
  }
  // Other clients' windows may go before they are looked at.
  IgnoreErrorsOf(display_);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window_, &attributes)) {
    area_ = {attributes.x, attributes.y, attributes.width, attributes.height};
  }
  // Event selections belong to the client that makes them: these events come to this
  // connection alone, and the window's own stay as they were. Where a compositor draws the
  // windows (picom, xcompmgr) the server reports no change of visibility, so the root's windows
  // being mapped and restacked are watched too. The focus events say when a grab of the window
  // ends (mode NotifyUngrab).
  XSelectInput(display_, window_, VisibilityChangeMask | FocusChangeMask);
  const ::Window root = DefaultRootWindow(display_);
  XSelectInput(display_, root, SubstructureNotifyMask);
  int errors = 0;
  if (XScreenSaverQueryExtension(display_, &saverEvents_, &errors)) {
    XScreenSaverSelectInput(display_, root, ScreenSaverNotifyMask);
  }
  XFlush(display_);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    Close();
    throw;
  }
}

X11Raiser::~X11Raiser() {
  if (thread_.joinable()) {
    [[maybe_unused]] const ssize_t written = write(wake_[1], &kStop, 1);
    thread_.join();
  }
  Close();
}

void X11Raiser::Close() {
  if (display_) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  for (int& fd : wake_) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
}

void X11Raiser::LetGo() {
  if (thread_.joinable()) {
    [[maybe_unused]] const ssize_t written = write(wake_[1], &kLetGo, 1);
  }
}

bool X11Raiser::Covers(const XEvent& event, unsigned long& by) const {
  by = 0;
  switch (event.type) {
    case VisibilityNotify:
      return event.xvisibility.state != VisibilityUnobscured;
    // Another of the root's windows shown: it may lie over ours.
    case MapNotify:
      by = event.xmap.window;
      return event.xmap.window != window_;
    // Restacked straight above ours. The window is kept on top, so nothing lies between it and a
    // window put anywhere over it; every other move, resize or restack leaves it alone, and the
    // raise itself restacks only this window, which no event here answers.
    case ConfigureNotify:
      by = event.xconfigure.window;
      return event.xconfigure.window != window_ && event.xconfigure.above == window_;
    case CirculateNotify:
      by = event.xcirculate.window;
      return event.xcirculate.window != window_ && event.xcirculate.place == PlaceOnTop;
    default:
      return false;
  }
}

bool X11Raiser::IsLockerWindow(unsigned long window, bool overrideRedirect, int x, int y, int width,
                               int height) const {
  return window != window_ && overrideRedirect && !area_.Empty() &&
         Intersection({x, y, width, height}, area_) == area_;
}

bool X11Raiser::IsLockerWindow(unsigned long window) const {
  XWindowAttributes attributes;
  if (window == window_ || !XGetWindowAttributes(display_, window, &attributes)) {
    return false;
  }
  const int border = 2 * attributes.border_width;
  return IsLockerWindow(window, attributes.override_redirect != 0, attributes.x, attributes.y,
                        attributes.width + border, attributes.height + border);
}

void X11Raiser::Handle(const XEvent& event) {
  if (ended_) {
    return;
  }
  if (saverEvents_ >= 0 && event.type == saverEvents_ + ScreenSaverNotify) {
    // The saver's own window is the server's, above every client's: the user's locker is
    // started on this notice (xss-lock), and must find the keyboard and the pointer free.
    if (reinterpret_cast<const XScreenSaverNotifyEvent&>(event).state == ScreenSaverOn) {
      EndHold();
    }
    return;
  }
  // A screen locker or saver makes its window over the whole screen, override-redirect, before
  // it grabs (slock, xsecurelock) or maps it (i3lock, xscreensaver): whichever comes first, the
  // screen is its. One that was there before the window is left under it. A window made and
  // gone again at once is no locker's: another copy of this program, which stops on finding
  // the screen held.
  if (event.type == CreateNotify) {
    const XCreateWindowEvent& created = event.xcreatewindow;
    const int border = 2 * created.border_width;
    if (IsLockerWindow(created.window, created.override_redirect != 0, created.x, created.y,
                       created.width + border, created.height + border)) {
      lockers_.push_back({created.window, Clock::now() + kLockerStays});
    }
    return;
  }
  if (event.type == DestroyNotify) {
    std::erase_if(lockers_, [&](const Pending& locker) {
      return locker.window == event.xdestroywindow.window;
    });
    return;
  }
  if (event.type == MapNotify && event.xmap.override_redirect &&
      IsLockerWindow(event.xmap.window)) {
    EndHold();
    return;
  }
  if (event.type == FocusOut && event.xfocus.window == window_ &&
      event.xfocus.mode == NotifyUngrab) {
    TakeBackGrabs();
    return;
  }
  if (event.type == VisibilityNotify && event.xvisibility.state == VisibilityUnobscured) {
    // On top again, by the last raise: one held back is no longer needed.
    covered_ = false;
    return;
  }
  unsigned long by = 0;
  if (!Covers(event, by)) {
    return;
  }
  covered_ = true;
  switch (budget_.Covered(by, Clock::now())) {
    case RaiseBudget::Answer::RaiseNow:
      Raise();
      break;
    case RaiseBudget::Answer::RaiseLater:
      break;
    case RaiseBudget::Answer::GiveUp:
      EndHold();
      break;
  }
}

void X11Raiser::Raise() {
  covered_ = false;
  budget_.Raised(Clock::now());
  XRaiseWindow(display_, window_);
  XFlush(display_);
}

void X11Raiser::TakeBackGrabs() {
  // Some window managers' focus changes make the window's own client let go of its grabs
  // (SDL's, under xmonad): whatever has the focus would get the keys typed into the frozen
  // picture. Each grab is held again as soon as it can be; if either cannot, the picture goes.
  const Clock::time_point deadline = Clock::now() + kTakeBackWithin;
  bool keyboard = false;
  bool pointer = false;
  for (;;) {
    keyboard = keyboard || GrabKeyboard(windowDisplay_, window_);
    pointer = pointer || GrabPointer(windowDisplay_, window_);
    if (keyboard && pointer) {
      return;
    }
    if (Clock::now() >= deadline) {
      EndHold();
      return;
    }
    std::this_thread::sleep_for(kTakeBackEvery);
  }
}

void X11Raiser::EndHold() {
  ended_ = true;
  // An unmapped window holds no grab: the server ends both at once, whatever the window's own
  // client is busy with.
  XUnmapWindow(display_, window_);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window_;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With no event mask, the event goes to the client that made the window.
  XSendEvent(display_, window_, False, NoEventMask, &close);
  XFlush(display_);
}

void X11Raiser::Run() {
  pollfd waiting[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      Handle(event);
    }
    std::optional<Clock::time_point> next = budget_.Due();
    for (const Pending& locker : lockers_) {
      next = next ? std::min(*next, locker.at) : locker.at;
    }
    int timeout = -1;
    if (next && !ended_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
      timeout = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    const int ready = poll(waiting, 2, timeout);
    if (ready < 0) {
      return;
    }
    if (waiting[1].revents & POLLIN) {
      char what = kStop;
      if (read(wake_[0], &what, 1) != 1 || what == kStop) {
        return;
      }
      if (!ended_) {
        EndHold();
      }
    }
    if (!ended_ && std::any_of(lockers_.begin(), lockers_.end(),
                               [](const Pending& locker) { return Clock::now() >= locker.at; })) {
      EndHold();
    }
    if (const std::optional<Clock::time_point> due = budget_.Due();
        due && !ended_ && Clock::now() >= *due) {
      if (covered_) {
        Raise();
      } else {
        budget_.Drop();
      }
    }
  }
}

}  // namespace riddled::platform::x11
