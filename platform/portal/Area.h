// A rectangle in the desktop's logical coordinates, as the window system lays out its displays.
#pragma once

namespace riddled::platform::portal {

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

}  // namespace riddled::platform::portal
