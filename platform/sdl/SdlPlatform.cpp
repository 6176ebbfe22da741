// The native back end on Linux: our own Wayland window (platform/wayland), or SDL's X11 window
// with Xlib for the screen; SDL for the sound.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/NativePlatform.h"
#include "platform/PlatformError.h"
#include "platform/sdl/SdlSoundDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/StartupEnvironment.h"
#include "platform/sdl/TextPixels.h"
#include "platform/wayland/WaylandWindow.h"
#include "platform/x11/X11LostDisplay.h"
#include "platform/x11/X11Screen.h"

namespace riddled::platform {

namespace {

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
    const bool waylandFirst = sdl::WaylandFirst();
    sdl::PrepareEnvironment(waylandFirst);
    if (waylandFirst) {
      // The Wayland window is ours, on libwayland: no SDL video at all. Where no compositor
      // answers at WAYLAND_DISPLAY, SDL's X11 driver is tried below.
      auto fonts = std::make_shared<std::unique_ptr<sdl::FontConfigWarmUp>>();
      wayland::WaylandWindowParts parts;
      parts.warn = [this](std::string_view message) { Warn(message); };
      parts.startBeside = [fonts] { *fonts = std::make_unique<sdl::FontConfigWarmUp>(); };
      parts.renderText = [fonts](std::string_view text, const TextStyle& style, int wrapWidth,
                                 float scale) {
        if (*fonts) {
          (*fonts)->Wait();
        }
        return sdl::RenderTextPixels(text, style, wrapWidth, scale);
      };
      if (std::unique_ptr<Window> window = wayland::CreateWaylandWindow(settings, std::move(parts))) {
        return window;
      }
    }
    // The window and the first frame's text need the screen read on X11 and fontconfig's
    // configuration loaded (about 10 ms each): each is started now on a thread of its own, to
    // run beside SDL's start (about 7 ms). SDL's start switches the process's locale back and
    // forth, which other threads' library calls must not meet; neither thread makes a call that
    // reads or sets it (fontconfig reads only the decimal point, from data that stays).
    auto fonts = std::make_unique<sdl::FontConfigWarmUp>();
    // The frames then go through the connection the screen was read through.
    auto handoff = std::make_shared<x11::ShmConnectionHandoff>();
    std::unique_ptr<ScreenReader> screen;
    if (!waylandFirst) {
      screen = std::make_unique<x11::X11ScreenReader>(handoff);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw PlatformError("failed to open the display", SDL_GetError());
    }
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    // The Wayland window is our own, above: SDL shows only X11 windows.
    if (driver != "x11") {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw PlatformError("failed to open the display",
                          "SDL's " + std::string(driver) + " video driver shows no window");
    }
    sdl_.started = true;
    // After SDL's own start-up, so that no handler it sets replaces this one.
    x11::ExitWhenDisplayIsLost();
    if (!screen) {
      screen = std::make_unique<x11::X11ScreenReader>(handoff);
    }
    auto window = std::make_unique<sdl::SdlWindow>(settings, std::move(screen), std::move(fonts),
                                                   std::move(handoff));
    return window;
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
  sdl::SdlSoundDevice sound_{[this](std::string_view message) { Warn(message); }};
};

}  // namespace

std::unique_ptr<Platform> CreateNativePlatform() { return std::make_unique<SdlPlatform>(); }

}  // namespace riddled::platform
