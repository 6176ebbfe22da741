// The X screen's layout: the root window's size and the monitors that show parts of it.
#pragma once

#include <vector>

#include "platform/Monitors.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::platform::x11 {

struct Desktop {
  int width = 0;
  int height = 0;
  // Never empty: RandR's monitors (those made with `xrandr --setmonitor` included), else
  // Xinerama's heads, else the whole root as one.
  std::vector<Rect> monitors;
};

Desktop ReadDesktop(_XDisplay* display);

}  // namespace riddled::platform::x11
