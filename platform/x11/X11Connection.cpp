// The program's connections to the X display, each ended with one clear line when it breaks.
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/PlatformError.h"
#include "platform/Process.h"

namespace riddled::platform::x11 {

namespace {

// Xlib calls this when a connection breaks, and it must not return: Xlib would print its own
// lines and exit, running destructors and exit handlers while other threads still use what they
// tear down. Nothing may talk to the dead server any more, so the process ends on the spot.
// Every connection (the window's, the screen reader's, the one that keeps the window on top)
// sees the server go at once, each on its own thread: StopWithLine lets only the first say so.
int OnLostDisplay(Display* display) {
  char line[256];
  const char* name = display ? DisplayString(display) : nullptr;
  const int length =
      std::snprintf(line, sizeof line, "lost the display: the connection to %s broke",
                    name && *name ? name : "the X server");
  StopWithLine(length > 0 ? line : "lost the display");
}

// Whether the process has no descriptor left: a connection needs one.
bool OutOfDescriptors() {
  const int probe = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

}  // namespace

DisplayHandle OpenDisplay(const char* what, const char* name) {
  // Before the connection exists, so that it never meets Xlib's own handler.
  ExitWhenDisplayIsLost();
  DisplayHandle display(XOpenDisplay(name));
  if (!display) {
    if (OutOfDescriptors()) {
      throw PlatformError(what, "out of file descriptors for a connection to the X display");
    }
    const char* shown = XDisplayName(name);
    throw PlatformError(what,
                        std::string("cannot open the X display \"") + (shown ? shown : "") + "\"");
  }
  return display;
}

void ExitWhenDisplayIsLost() { XSetIOErrorHandler(OnLostDisplay); }

}  // namespace riddled::platform::x11
