// Holding the X screen: an override-redirect window, the keyboard and pointer grabbed, raised
// again when covered, and one copy of the program per screen.
#include "platform/x11/X11Hold.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/PlatformError.h"
#include "platform/x11/X11Handles.h"
#include "platform/x11/X11Raiser.h"
#include "platform/x11/X11SharedSegment.h"

namespace riddled::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// How often a grab held by another client is tried again, and how long before the wait is
// worth a line on stderr: a hot-key daemon lets go within a few milliseconds, a menu when the
// user closes it.
constexpr auto kRetryInterval = std::chrono::milliseconds(20);
constexpr auto kSayAfter = std::chrono::seconds(1);

// Only the presses the window shoots at: every other pointer event would wake the program for
// nothing while the pointer is held.
constexpr unsigned kPointerEvents = ButtonPressMask;

// Both, or neither: a keyboard held while the pointer is not would leave the user with a live
// desktop that takes no keys.
bool Grab(Display* display, ::Window window) {
  if (XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
      GrabSuccess) {
    return false;
  }
  if (XGrabPointer(display, window, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None, None,
                   CurrentTime) != GrabSuccess) {
    XUngrabKeyboard(display, CurrentTime);
    XFlush(display);
    return false;
  }
  return true;
}

// The window draws in the screen's own format, pixel for pixel, at 24 bits (or 32), at 16 and at
// 30; at other depths the line names the depth, rather than failing later with one about its
// pixel format that tells the user nothing.
void ShowableDepthOrThrow(Display* display) {
  const int screen = DefaultScreen(display);
  const int depth = DefaultDepth(display, screen);
  const Visual* visual = DefaultVisual(display, screen);
  const bool xrgb = (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 &&
                    visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
  const bool rgb565 = depth == 16 && visual->red_mask == 0xf800 && visual->green_mask == 0x07e0 &&
                      visual->blue_mask == 0x001f;
  const bool xrgb2101010 = depth == 30 && visual->red_mask == 0x3ff00000 &&
                           visual->green_mask == 0xffc00 && visual->blue_mask == 0x3ff;
  if (!xrgb && !rgb565 && !xrgb2101010) {
    throw PlatformError("failed to cover the screen",
                        "the screen's colour depth (" + std::to_string(depth) +
                            " bits) is not one riddled shows: 16, 24 or 30");
  }
}

}  // namespace

X11Hold::X11Hold(Display* display, ::Window window) : display_(display), window_(window) {
  ShowableDepthOrThrow(display_);
  desktop_ = ReadDesktop(display_);
  // One copy per screen, claimed through a selection that the window owns: the server gives it
  // up when the window goes, however the program ends. Checked and taken under a server grab,
  // so that two copies started together cannot both find it free.
  const std::string name = "_RIDDLED_S" + std::to_string(DefaultScreen(display_));
  const Atom lock = XInternAtom(display_, name.c_str(), False);
  XGrabServer(display_);
  const bool free = XGetSelectionOwner(display_, lock) == None;
  if (free) {
    XSetSelectionOwner(display_, lock, window_, CurrentTime);
  }
  XUngrabServer(display_);
  XSync(display_, False);
  if (!free) {
    throw PlatformError("failed to cover the screen", "riddled is already running on this screen");
  }
}

X11Hold::~X11Hold() {
  raiser_.reset();
  GiveFocusBack();
}

void X11Hold::GiveFocusBack() const {
  if (!focusTaken_) {
    return;
  }
  // Left to itself the focus would revert to the root when the window goes, and a window manager
  // that draws focused windows otherwise (mutter's larger shadow) would show a desktop changed by
  // the program. Over a connection of our own: the window may have gone meanwhile, an error that
  // must not reach Xlib's process-wide handler.
  const DisplayHandle own(XOpenDisplay(DisplayString(display_)));
  if (!own) {
    return;
  }
  IgnoreErrorsOf(own.get());
  XSetInputFocus(own.get(), focusBefore_, revertBefore_, CurrentTime);
  XSync(own.get(), False);
}

bool X11Hold::TakeInput(const std::function<bool()>& stopRequested) {
  ::Window focus = None;
  XGetInputFocus(display_, &focus, &revertBefore_);
  focusBefore_ = focus;
  const ::Window root = DefaultRootWindow(display_);
  if (Grab(display_, root)) {
    return false;
  }
  const Clock::time_point start = Clock::now();
  bool said = false;
  while (!Grab(display_, root)) {
    if (!said && Clock::now() - start >= kSayAfter) {
      std::fputs("riddled: waiting for another program to let go of the keyboard and pointer\n",
                 stderr);
      said = true;
    }
    // Ctrl+C or a signal to end, while nothing is shown yet.
    if (stopRequested()) {
      throw PlatformError("stopped", "asked to end while waiting for the keyboard and pointer");
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  return true;
}

void X11Hold::Shown() {
  const ::Window window = window_;
  // The grabs move from the root to the window: this client holds them already, so this cannot
  // fail, and every key and press now reaches the window whatever has the input focus.
  Grab(display_, window);
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  focusTaken_ = true;
  XRaiseWindow(display_, window);
  XFlush(display_);
}

void X11Hold::Watch() { raiser_ = std::make_unique<X11Raiser>(window_); }

}  // namespace riddled::platform::x11
