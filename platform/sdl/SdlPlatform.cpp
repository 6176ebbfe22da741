// The native back end on Linux: SDL for the window, events and sound; Xlib or the portal for the
// screen.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/NativePlatform.h"
#include "platform/PlatformError.h"
#include "platform/portal/PortalScreen.h"
#include "platform/sdl/SdlSoundDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/x11/X11LostDisplay.h"
#include "platform/x11/X11Screen.h"

namespace riddled::platform {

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

// SDL's start connects to the session's message bus. In an X session that has none, libdbus
// then starts one (dbus-launch, a daemon that outlives the program, files under ~/.dbus), which
// took 12 ms of the start-up and is no business of a program that writes nothing. There it is
// told that there is no bus; SDL carries on without one, as it does when the connection fails.
// A Wayland session is left as it is: its screen comes through the bus.
void StopBusAutolaunch() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") || std::getenv("WAYLAND_DISPLAY")) {
    return;
  }
  // Where systemd runs the user's bus, libdbus finds it here without the variable.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    std::error_code error;
    if (std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error)) {
      return;
    }
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 0);
}

// Ends SDL once everything made with it is gone.
struct SdlLifetime {
  SdlLifetime() = default;
  ~SdlLifetime() {
    if (started) {
      SDL_Quit();
    }
  }
  SdlLifetime(const SdlLifetime&) = delete;
  SdlLifetime& operator=(const SdlLifetime&) = delete;
  bool started = false;
};

class SdlPlatform : public Platform {
 public:
  std::unique_ptr<Window> CreateWindow(const WindowSettings& settings) override {
    // A press that focuses the window still shoots.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL prefers XWayland when both are there, and XWayland cannot see the screen: native
    // Wayland first, X11 when it is not there. The user's own SDL_VIDEODRIVER still wins.
    // Only a real window system will do: with no display SDL would otherwise fall back to a
    // driver that shows nothing, and fail later with a message about something else.
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (!requested) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
    }
    // SDL's X11 start opens an input method, and Xlib's own then parses the locale's whole
    // compose table: 11 of SDL's 17 ms at C.UTF-8. The program takes no text, only Escape and
    // the mouse buttons, which need no composing, so no table is loaded unless the user names
    // one. Set before any thread of ours is started.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    StopBusAutolaunch();
    // The window and the first frame's text need the screen read on X11 and fontconfig's
    // configuration loaded (about 10 ms each): each is started now on a thread of its own, to
    // run beside SDL's start (about 7 ms). SDL's start switches the process's locale back and
    // forth, which other threads' library calls must not meet; neither thread makes a call that
    // reads or sets it (fontconfig reads only the decimal point, from data that stays).
    auto fonts = std::make_unique<sdl::FontConfigWarmUp>();
    // The frames then go through the connection the screen was read through.
    auto handoff = std::make_shared<x11::ShmConnectionHandoff>();
    std::unique_ptr<ScreenReader> screen;
    if (std::string_view(requested ? requested : SDL_GetHint(SDL_HINT_VIDEODRIVER))
            .starts_with("x11")) {
      screen = std::make_unique<x11::X11ScreenReader>(handoff);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw PlatformError("failed to open the display", SDL_GetError());
    }
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if (driver != "x11" && driver != "wayland") {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw PlatformError("failed to open the display",
                          "SDL's " + std::string(driver) + " video driver shows no window");
    }
    sdl_.started = true;
    // After SDL's own start-up, so that no handler it sets replaces this one.
    x11::ExitWhenDisplayIsLost();
    // On Wayland the screen is not the clients' to read: the portal asks the desktop for it.
    if (driver == "wayland") {
      screen = std::make_unique<portal::PortalScreenReader>(DesktopAround);
    } else if (!screen) {
      screen = std::make_unique<x11::X11ScreenReader>(handoff);
    }
    return std::make_unique<sdl::SdlWindow>(settings, std::move(screen), std::move(fonts),
                                            std::move(handoff));
  }

  SoundDevice& Sound() override { return sound_; }

  std::filesystem::path ProgramDirectory() override {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
      // Never the current directory: a sound lying there is not ours.
      char* base = SDL_GetBasePath();
      std::filesystem::path directory = base ? base : "/nonexistent";
      SDL_free(base);
      return directory;
    }
    return program.parent_path();
  }

  void Warn(std::string_view message) override {
    std::fprintf(stderr, "riddled: %.*s\n", static_cast<int>(message.size()), message.data());
  }

 private:
  // Declared first, so it ends after the sound device that uses it.
  SdlLifetime sdl_;
  sdl::SdlSoundDevice sound_;
};

}  // namespace

std::unique_ptr<Platform> CreateNativePlatform() { return std::make_unique<SdlPlatform>(); }

}  // namespace riddled::platform
