// The display scale an X11 desktop asks for, the way its toolkits read it.
#pragma once

#include <string_view>

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::platform::x11 {

// Xft.dpi divided by 96, from the resources the desktop set on the screen (what `xrdb -query`
// lists), as LayoutScale takes it; 1 when the resource is not set or not a number.
float DisplayScale(_XDisplay* display);

// The same from the resources' text itself.
float DisplayScaleFromResources(const char* resources);

}  // namespace riddled::platform::x11
