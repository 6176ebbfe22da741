// Choosing between the X11 read and the portal, and giving the portal the displays' layout.
#include "platform/sdl/ScreenSource.h"

#include <SDL.h>

#include "platform/PlatformError.h"
#include "platform/portal/PortalScreen.h"

namespace riddled::platform::sdl {

namespace {

// The bounding box of every display, the area a portal's screenshot shows.
portal::Area DesktopArea(const x11::ScreenRect& fallback) {
  SDL_Rect desktop{fallback.x, fallback.y, fallback.width, fallback.height};
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0) {
      SDL_UnionRect(&desktop, &bounds, &desktop);
    }
  }
  return {desktop.x, desktop.y, desktop.w, desktop.h};
}

}  // namespace

ScreenSource ScreenSourceFor(std::string_view videoDriver) {
  return videoDriver == "wayland" ? ScreenSource::Portal : ScreenSource::X11;
}

void ReadScreen(ScreenSource source, const x11::ScreenRect& rect,
                const std::function<void(std::span<const std::uint8_t>, int)>& use) {
  if (source == ScreenSource::X11) {
    x11::ReadX11Screen(rect, use);
    return;
  }
  portal::PortalOptions options;
  // The window is not shown yet, so nothing but the wait holds the user: Ctrl-C and SIGTERM,
  // which SDL turns into a quit event, end it at once.
  options.stopRequested = [] { return SDL_QuitRequested(); };
  portal::ReadPortalScreen({rect.x, rect.y, rect.width, rect.height}, DesktopArea(rect), use,
                           options);
}

}  // namespace riddled::platform::sdl
