// Keeping a window on top: its VisibilityNotify events and the root's restacking, on a
// connection SDL does not read.
#include "platform/x11/X11Raiser.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/x11/X11Connection.h"

namespace riddled::platform::x11 {

namespace {

const char* const kWhat = "failed to keep the window on top";

}  // namespace

X11Raiser::X11Raiser(unsigned long window) : window_(window) {
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), kWhat);
  }
  try {
    display_ = OpenDisplay(kWhat).release();
  } catch (...) {
    Close();
    throw;
  }
  // Event selections belong to the client that makes them: these events come to this
  // connection alone, and SDL's own stay as they were. Where a compositor draws the windows
  // (picom, xcompmgr) the server reports no change of visibility, so the root's windows being
  // mapped and restacked are watched too.
  XSelectInput(display_, window_, VisibilityChangeMask);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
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
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &stop, 1);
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

bool X11Raiser::Covers(const XEvent& event) const {
  switch (event.type) {
    case VisibilityNotify:
      return event.xvisibility.state != VisibilityUnobscured;
    // Another of the root's windows shown: it may lie over ours.
    case MapNotify:
      return event.xmap.window != window_;
    // Restacked straight above ours. The window is kept on top, so nothing lies between it and a
    // window put anywhere over it; every other move, resize or restack leaves it alone, and the
    // raise itself restacks only this window, which no event here answers.
    case ConfigureNotify:
      return event.xconfigure.window != window_ && event.xconfigure.above == window_;
    case CirculateNotify:
      return event.xcirculate.window != window_ && event.xcirculate.place == PlaceOnTop;
    default:
      return false;
  }
}

void X11Raiser::Run() {
  pollfd waiting[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (Covers(event)) {
        XRaiseWindow(display_, window_);
        XFlush(display_);
      }
    }
    if (poll(waiting, 2, -1) < 0 || (waiting[1].revents & POLLIN)) {
      return;
    }
  }
}

}  // namespace riddled::platform::x11
