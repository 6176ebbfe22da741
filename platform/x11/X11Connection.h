// The program's connections to the X display, each ended with one clear line when it breaks.
#pragma once

#include "platform/x11/X11Handles.h"

namespace riddled::platform::x11 {

// Every connection of the program's own is opened here: to `name`, or to $DISPLAY when it is
// null. Throws PlatformError(what, why) when it cannot be had; `why` says when it is for want
// of a file descriptor. The connection breaking ends the process as ExitWhenDisplayIsLost says,
// whatever thread meets it, from the moment it is opened.
DisplayHandle OpenDisplay(const char* what, const char* name = nullptr);

// From now on, a broken connection to any X display ends the process at once with exit status 1
// and the line "riddled: lost the display: ..." on stderr, never Xlib's own lines.
void ExitWhenDisplayIsLost();

}  // namespace riddled::platform::x11
