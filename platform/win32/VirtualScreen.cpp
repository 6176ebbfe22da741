// Asking the system for the virtual screen.
#include "platform/win32/VirtualScreen.h"

#include <windows.h>

namespace riddled::platform::win32 {

std::optional<ScreenArea> VirtualScreen() {
  const ScreenArea area{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (area.width <= 0 || area.height <= 0) {
    return std::nullopt;
  }
  return area;
}

}  // namespace riddled::platform::win32
