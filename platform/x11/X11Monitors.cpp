// The X screen's layout from RandR 1.5's monitors, or from Xinerama on servers without them.
#include "platform/x11/X11Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

#include "platform/x11/X11Handles.h"

namespace riddled::platform::x11 {

namespace {

// RandR's monitor list, released by its own call.
struct MonitorsFreer {
  void operator()(XRRMonitorInfo* info) const { XRRFreeMonitors(info); }
};

std::vector<Rect> RandrMonitors(Display* display, ::Window root) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  std::vector<Rect> monitors;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
      !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) {
    return monitors;
  }
  int count = 0;
  const std::unique_ptr<XRRMonitorInfo[], MonitorsFreer> info(
      XRRGetMonitors(display, root, True, &count));
  for (int i = 0; info && i < count; ++i) {
    monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
  }
  return monitors;
}

std::vector<Rect> XineramaHeads(Display* display) {
  int eventBase = 0;
  int errorBase = 0;
  std::vector<Rect> monitors;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) {
    return monitors;
  }
  int count = 0;
  const std::unique_ptr<XineramaScreenInfo[], XFreeDeleter> heads(
      XineramaQueryScreens(display, &count));
  for (int i = 0; heads && i < count; ++i) {
    monitors.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
  }
  return monitors;
}

}  // namespace

Desktop ReadDesktop(Display* display) {
  const int screen = DefaultScreen(display);
  const ::Window root = RootWindow(display, screen);
  Desktop desktop{DisplayWidth(display, screen), DisplayHeight(display, screen), {}};
  desktop.monitors = RandrMonitors(display, root);
  // A server with Xinerama heads may still report its whole screen as one RandR monitor.
  if (desktop.monitors.size() <= 1) {
    // Only two or more heads replace RandR's answer. A single head is dropped, even when RandR
    // gave nothing, and the whole root is used below.
    if (std::vector<Rect> heads = XineramaHeads(display); heads.size() > 1) {
      desktop.monitors = std::move(heads);
    }
  }
  if (desktop.monitors.empty()) {
    desktop.monitors.push_back({0, 0, desktop.width, desktop.height});
  }
  return desktop;
}

}  // namespace riddled::platform::x11
