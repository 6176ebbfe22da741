// The native back end on Linux, chosen once as the program starts: X11 on Xlib alone when the
// session is an X one, Wayland on libwayland alone otherwise; the sound from the SDL module,
// loaded at the first shot's need of it.
#include "platform/NativePlatform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/PlatformError.h"
#include "platform/native/SdlModule.h"
#include "platform/pixels/FontLookup.h"
#include "platform/portal/SessionBus.h"
#include "platform/posix/StderrLine.h"
#include "platform/wayland/WaylandWindow.h"
#include "platform/x11/StopSignals.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Screen.h"
#include "platform/x11/X11Window.h"

namespace riddled::platform {

namespace {

// Whether a compositor listens where WAYLAND_DISPLAY points: a name under XDG_RUNTIME_DIR, or
// a path of its own.
bool WaylandReachable(const char* name) {
  std::string path = name;
  if (!path.starts_with('/')) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime) {
      return false;
    }
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const bool reached =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return reached;
}

// Wayland when the user's SDL_VIDEODRIVER names it first, or names nothing while a compositor
// answers at WAYLAND_DISPLAY (a handed-over WAYLAND_SOCKET counts as one); X11 otherwise, as on
// a desktop where Wayland is not usable.
bool WaylandChosen() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
    return std::string_view(driver).starts_with("wayland");
  }
  if (std::getenv("WAYLAND_SOCKET")) {
    return true;
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && WaylandReachable(display);
}

// Where the SDL module cannot be loaded: every sound fails to load, with the reason.
class NoSound : public SoundDevice {
 public:
  explicit NoSound(const PlatformError& error) : what_(error.What()), why_(error.Why()) {}
  std::unique_ptr<Sound> Load(const std::filesystem::path& /*file*/) override {
    throw PlatformError(what_, why_);
  }
  void Play(const Sound& /*sound*/) override {}
  void Stop() override {}

 private:
  std::string what_;
  std::string why_;
};

class LinuxPlatform : public Platform {
 public:
  std::unique_ptr<Window> CreateWindow(const WindowSettings& settings) override {
    // Before any thread starts, so that every thread leaves the two signals to the window, and
    // no other thread reads the environment as it changes: the portal's request on Wayland and
    // SDL's audio start ask libdbus for the session bus, and with none, libdbus would start one
    // (dbus-launch, which also maps a window of its own over ours).
    stop_ = std::make_unique<x11::StopSignals>();
    portal::KeepLibrariesFromStartingASessionBus();
    if (WaylandChosen()) {
      wayland::WaylandWindowParts parts;
      parts.warn = [this](std::string_view message) { Warn(Concern::Display, message); };
      parts.stopDescriptor = stop_->Descriptor();
      parts.stopArrived = [stop = stop_.get()] { return stop->Arrived(); };
      if (std::unique_ptr<Window> window =
              wayland::CreateWaylandWindow(settings, std::move(parts))) {
        return window;
      }
      throw PlatformError("failed to open the display",
                          "no Wayland compositor answers at WAYLAND_DISPLAY");
    }
    // The window and the first frame's text need the screen read and fontconfig's
    // configuration loaded (about 10 ms each): each is started now on a thread of its own, to
    // run beside the window's creation. The frames then go through the connection the screen
    // was read through.
    auto fonts = std::make_unique<pixels::FontConfigWarmUp>();
    auto handoff = std::make_shared<x11::ShmConnectionHandoff>();
    auto screen = std::make_unique<x11::X11ScreenReader>(handoff);
    x11::ExitWhenDisplayIsLost();
    return std::make_unique<x11::X11Window>(
        settings, [this](std::string_view message) { Warn(Concern::Input, message); },
        std::move(screen), std::move(fonts), std::move(handoff), *stop_);
  }

  SoundDevice& Sound() override {
    if (!module_ && !noSound_) {
      try {
        Module();
      } catch (const PlatformError& error) {
        noSound_ = std::make_unique<NoSound>(error);
      }
    }
    return module_ ? module_->BackEnd().Sound() : *noSound_;
  }

  std::filesystem::path ProgramDirectory() override {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Never the current directory: a sound lying there is not ours.
    if (error) {
      throw PlatformError("failed to find the program's own folder",
                          "/proc/self/exe: " + error.message());
    }
    return program.parent_path();
  }

 protected:
  // Allocates nothing, so that no failure of its own reaches the module's thread that warns.
  void Say(std::string_view line) override { posix::WriteLine(line); }

 private:
  native::SdlModule& Module() {
    if (!module_) {
      module_ = std::make_unique<native::SdlModule>(
          [this](std::string_view message) { Warn(Concern::Sound, message); });
    }
    return *module_;
  }

  std::unique_ptr<x11::StopSignals> stop_;
  // Declared after what the X11 window uses, so that it ends before them; the window itself is
  // the caller's, and goes before the platform.
  std::unique_ptr<native::SdlModule> module_;
  std::unique_ptr<SoundDevice> noSound_;
};

}  // namespace

std::unique_ptr<Platform> CreateNativePlatform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace riddled::platform
