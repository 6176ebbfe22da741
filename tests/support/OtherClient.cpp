// Another program on the test's display, with its own connection.
#include "tests/support/OtherClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

#include "tests/support/Polling.h"

namespace riddled::test {

namespace {

// Acts as a second X client in the test's own process, with windows and grabs that belong to its
// own connection. Requests that change something are followed by XSync, so the server has handled
// them before the method returns. This handler drops protocol errors, where Xlib's default one
// would end the process.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The screen's own pixel for a 0xRRGGBB colour, whatever its depth.
unsigned long PixelFor(Display* display, std::uint32_t colour) {
  XColor wanted{};
  // Widens 8 bits to the 16 that X uses, keeping both ends of the range: 0x80 becomes 0x8080 and
  // 0xff becomes 0xffff.
  wanted.red = static_cast<unsigned short>(Red(colour) * 0x101);
  wanted.green = static_cast<unsigned short>(Green(colour) * 0x101);
  wanted.blue = static_cast<unsigned short>(Blue(colour) * 0x101);
  wanted.flags = DoRed | DoGreen | DoBlue;
  // Fills in wanted.pixel with the nearest colour the colormap can give.
  XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &wanted);
  return wanted.pixel;
}

}  // namespace

OtherClient::OtherClient(const std::string& displayName) {
  display_ = XOpenDisplay(displayName.c_str());
  if (!display_) {
    throw std::runtime_error("OtherClient: cannot open " + displayName);
  }
  // The handler is one for the whole process: it serves every Xlib connection here and stays set
  // after this object is gone.
  XSetErrorHandler(IgnoreErrors);
}

// Closing the connection also makes the server destroy the windows opened through it and let go of
// its grabs.
OtherClient::~OtherClient() { XCloseDisplay(display_); }

XWindowId OtherClient::Open(const PixelRect& rect, std::uint32_t colour, bool overrideRedirect) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = PixelFor(display_, colour);
  attributes.override_redirect = overrideRedirect ? True : False;
  const ::Window window = XCreateWindow(
      display_, DefaultRootWindow(display_), rect.x, rect.y, static_cast<unsigned>(rect.width),
      static_cast<unsigned>(rect.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWOverrideRedirect, &attributes);
  XStoreName(display_, window, "another program's window");
  XSizeHints hints{};
  // USPosition marks the position as the user's choice, which window managers generally respect
  // more than a program's. The hints are set before the mapping, when a manager reads them.
  hints.flags = PPosition | USPosition;
  hints.x = rect.x;
  hints.y = rect.y;
  XSetWMNormalHints(display_, window, &hints);
  XMapRaised(display_, window);
  XSync(display_, False);
  // XSync alone is not enough: a window manager receives the map request of an ordinary window and
  // maps it in its own time.
  WaitUntil([&] {
    XWindowAttributes state;
    return XGetWindowAttributes(display_, window, &state) && state.map_state == IsViewable;
  });
  return window;
}

void OtherClient::Fill(XWindowId window, std::uint32_t colour) {
  XSetWindowBackground(display_, window, PixelFor(display_, colour));
  // A new background shows only where the window is next cleared or exposed, so it is cleared
  // here.
  XClearWindow(display_, window);
  XSync(display_, False);
}

void OtherClient::Raise(XWindowId window) {
  XRaiseWindow(display_, window);
  XSync(display_, False);
}

void OtherClient::Close(XWindowId window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

bool OtherClient::GrabInput() {
  const ::Window root = DefaultRootWindow(display_);
  // The pointer is asked for only once the keyboard is held.
  const bool grabbed =
      XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
          GrabSuccess &&
      XGrabPointer(display_, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  XSync(display_, False);
  return grabbed;
}

void OtherClient::ReleaseInput() {
  XUngrabPointer(display_, CurrentTime);
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
}

bool OtherClient::KeyboardHeldElsewhere() {
  // Trying the grab is the test, as the server answers AlreadyGrabbed only when another client
  // holds the keyboard. If this client holds it already, the grab succeeds and the ungrab below
  // gives it up, so a grab made by GrabInput does not outlast this call.
  const int result = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  if (result == GrabSuccess) {
    XUngrabKeyboard(display_, CurrentTime);
  }
  XSync(display_, False);
  return result == AlreadyGrabbed;
}

bool OtherClient::PointerHeldElsewhere() {
  // Works as for the keyboard, a pointer grab of this client's own being given up likewise.
  const int result = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (result == GrabSuccess) {
    XUngrabPointer(display_, CurrentTime);
  }
  XSync(display_, False);
  // Other refusals, such as GrabFrozen, answer false.
  return result == AlreadyGrabbed;
}

}  // namespace riddled::test
