// The module's back end: SDL's Wayland window, with the screen from the portal, and SDL's audio.
#include "platform/sdl/SdlBackEnd.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PlatformError.h"
#include "platform/pixels/FontLookup.h"
#include "platform/portal/PortalScreen.h"
#include "platform/sdl/SdlSoundDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/StartupEnvironment.h"
#include "platform/wayland/MappedFiles.h"
#include "platform/wayland/WaylandCompositor.h"

namespace riddled::platform::sdl {

namespace {

// The bounding box of every display and of `area`: what a portal's screenshot shows.
Rect DesktopAround(const Rect& area) {
  SDL_Rect desktop{area.x, area.y, area.width, area.height};
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0) {
      SDL_UnionRect(&desktop, &bounds, &desktop);
    }
  }
  return {desktop.x, desktop.y, desktop.w, desktop.h};
}

class ModuleBackEnd : public SdlBackEnd {
 public:
  explicit ModuleBackEnd(Warning warn) : warn_(std::move(warn)) {}

  ~ModuleBackEnd() override {
    sound_.reset();
    SDL_Quit();
  }

  std::unique_ptr<Window> CreateWaylandWindow(const WindowSettings& settings) override {
    // A press that focuses the window still shoots.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    PrepareEnvironment();
    wayland::CheckWaylandCompositor();
    // The first frame's text needs fontconfig's configuration loaded (about 10 ms): started now
    // on a thread of its own, to run beside SDL's start. SDL's start switches the process's
    // locale back and forth, which other threads' library calls must not meet; fontconfig reads
    // only the decimal point, from data that stays.
    auto fonts = std::make_unique<pixels::FontConfigWarmUp>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw PlatformError("failed to open the display", SDL_GetError());
    }
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if (driver != "wayland") {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw PlatformError("failed to open the display",
                          "SDL's " + std::string(driver) + " video driver is not Wayland's");
    }
    // On Wayland the screen is not the clients' to read: the portal asks the desktop for it.
    portal::PortalOptions options;
    // The window is not shown yet, so nothing but the wait holds the user: Ctrl-C and SIGTERM,
    // which SDL turns into a quit event, end it at once.
    options.stopRequested = [] { return SDL_QuitRequested(); };
    auto screen = std::make_unique<portal::PortalScreenReader>(DesktopAround, std::move(options));
    auto window = std::make_unique<SdlWindow>(settings, std::move(screen), std::move(fonts));
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
      // The cursor's buffer is mapped by now, and needs no name.
      wayland::RemoveMappedFiles(runtime, "sdl-shared-");
    }
    return window;
  }

  SoundDevice& Sound() override {
    if (!sound_) {
      sound_ = std::make_unique<SdlSoundDevice>(warn_);
    }
    return *sound_;
  }

 private:
  Warning warn_;
  std::unique_ptr<SdlSoundDevice> sound_;
};

}  // namespace

}  // namespace riddled::platform::sdl

extern "C" __attribute__((visibility("default"))) riddled::platform::sdl::SdlBackEnd*
RiddledCreateSdlBackEnd(riddled::platform::sdl::Warning warn) {
  try {
    return new riddled::platform::sdl::ModuleBackEnd(std::move(warn));
  } catch (...) {
    return nullptr;
  }
}
