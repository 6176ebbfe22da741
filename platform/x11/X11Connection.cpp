// Ending the program with one clear line when the X server goes away under it.
#include "platform/x11/X11LostDisplay.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace riddled::platform::x11 {

namespace {

// Xlib calls this when a connection breaks, and it must not return: Xlib would print its own
// lines and exit. Nothing may talk to the dead server any more, so instead of running the
// destructors (which would), it writes the one line and ends the process on the spot.
int OnLostDisplay(Display* display) {
  // Every connection of the program (SDL's, the screen reader's, the one that keeps the window
  // on top) sees the server go at once, each on its own thread: only the first says so, and the
  // others wait for the end it brings. Process-wide, as the handler itself is.
  static std::atomic_flag said;
  if (said.test_and_set()) {
    for (;;) {
      pause();
    }
  }
  char line[256];
  const char* name = display ? DisplayString(display) : nullptr;
  const int length =
      std::snprintf(line, sizeof line, "riddled: lost the display: the connection to %s broke\n",
                    name && *name ? name : "the X server");
  if (length > 0) {
    const auto size = static_cast<std::size_t>(length) < sizeof line
                          ? static_cast<std::size_t>(length)
                          : sizeof line - 1;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, size);
  }
  _exit(1);
}

}  // namespace

void ExitWhenDisplayIsLost() { XSetIOErrorHandler(OnLostDisplay); }

}  // namespace riddled::platform::x11
