// Asking the system for the virtual screen and its monitors.
#include "platform/win32/VirtualScreen.h"

#include <windows.h>

namespace riddled::platform::win32 {

namespace {

// Reads the desktop's bounding rectangle and lists its monitors, turning each one's edges into an
// origin and a size: left -1920 and right 0 become x -1920, width 1920.
BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM list) {
  reinterpret_cast<std::vector<Rect>*>(list)->push_back(
      {rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
  return TRUE;
}

}  // namespace

std::optional<Rect> VirtualScreen() {
  const Rect area{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (area.Empty()) {
    return std::nullopt;
  }
  return area;
}

std::vector<Rect> MonitorRects() {
  std::vector<Rect> monitors;
  // The callback runs before this call returns, so passing the local vector's address is sound.
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

}  // namespace riddled::platform::win32
