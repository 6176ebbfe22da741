// A private Xvfb screen for one test, optionally with a window manager managing it.
#include "tests/support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/UniqueFd.h"
#include "platform/x11/X11Handles.h"
#include "tests/support/Files.h"

namespace riddled::test {

namespace {

using platform::x11::DisplayHandle;

constexpr auto kStartTimeout = std::chrono::seconds(10);

// The two ends of a pipe, each closed when it goes.
struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("XServer: pipe failed");
    }
    readEnd.Reset(ends[0]);
    writeEnd.Reset(ends[1]);
  }
  platform::posix::UniqueFd readEnd;
  platform::posix::UniqueFd writeEnd;
};

// The window named by the root's _NET_SUPPORTING_WM_CHECK, if it names itself the same way, is
// the EWMH sign that a window manager is up. They put it up before they have taken over the
// windows already there, and a window mapped meanwhile may never be managed; each gives one of
// its own windows the input focus when it is done (openbox and xfwm4 that one, icewm another),
// so that is waited for too.
bool WindowManagerReady(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  auto read = [&](::Window window) -> ::Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ::Window result = 0;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32) {
      result = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return result;
  };
  const ::Window child = read(DefaultRootWindow(display));
  if (child == 0 || read(child) != child) {
    return false;
  }
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus != None && focus != PointerRoot;
}

// Whether a window manager has taken the root's map and configure requests: all that xmonad's
// default configuration says of itself, and all that bspwm does before its first window.
bool RedirectTaken(Display* display) {
  XWindowAttributes root;
  return XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
         (root.all_event_masks & SubstructureRedirectMask) != 0;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

const char* NameOf(WindowManager manager) {
  switch (manager) {
    case WindowManager::Bare:
      return "bare";
    case WindowManager::Openbox:
      return "openbox";
    case WindowManager::Icewm:
      return "icewm";
    case WindowManager::Xfwm4:
      return "xfwm4";
    case WindowManager::Xfwm4Compositing:
      return "xfwm4_compositing";
    case WindowManager::Kwin:
      return "kwin";
    case WindowManager::Mutter:
      return "mutter";
    case WindowManager::OpenboxPicom:
      return "openbox_picom";
    case WindowManager::OpenboxXcompmgr:
      return "openbox_xcompmgr";
    case WindowManager::Xmonad:
      return "xmonad";
    case WindowManager::Bspwm:
      return "bspwm";
  }
  return "?";
}

bool Composites(WindowManager manager) {
  switch (manager) {
    case WindowManager::Xfwm4Compositing:
    case WindowManager::Kwin:
    case WindowManager::Mutter:
    case WindowManager::OpenboxPicom:
    case WindowManager::OpenboxXcompmgr:
      return true;
    default:
      return false;
  }
}

XServer::XServer(const XServerOptions& options) : options_(options) {
  Pipe ready;
  ChildOptions server;
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) +
                             "x" + std::to_string(options.depth);
  if (options.monitorsAsOutputs) {
    server.argv = {RIDDLED_XORG_OUTPUTS, std::to_string(ready.writeEnd.Get()),
                   logs_.Path().string(), screen};
    for (std::size_t index = 0; index < options.monitors.size(); ++index) {
      const PixelRect& monitor = options.monitors[index];
      // Built from a string, not a literal: GCC 12 warns falsely (-Wrestrict) at -O2 and above of
      // a literal put before a temporary string.
      std::string output = options.primaryMonitor == index ? "*" : "";
      output += std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "+" +
                std::to_string(monitor.x) + "+" + std::to_string(monitor.y);
      server.argv.push_back(output);
    }
  } else {
    server.argv = {"Xvfb", "-displayfd", std::to_string(ready.writeEnd.Get()), "-screen", "0",
                   screen,
                   // Without it the server resets when its last client leaves, and loses the
                   // root's background and the pointer's place.
                   "-noreset", "-nolisten", "tcp"};
    if (options.blackRoot) {
      server.argv.push_back("-br");
    }
  }
  server.environment = {"PATH=/usr/bin:/bin"};
  server.stderrFile = logs_ / "server.log";
  server.inheritedFd = ready.writeEnd.Get();
  server_ = std::make_unique<ChildProcess>(server);
  ready.writeEnd.Reset();

  // The server writes the display number once it is listening; xorg-outputs once the outputs
  // are in place too.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{ready.readEnd.Get(), POLLIN, 0};
    char buffer[16];
    ssize_t got = 0;
    if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
        (got = read(ready.readEnd.Get(), buffer, sizeof buffer)) <= 0) {
      throw std::runtime_error(server.argv[0] + " did not start: " + ReadText(server.stderrFile));
    }
    number.append(buffer, static_cast<std::size_t>(got));
  }
  number.pop_back();
  displayName_ = ":" + number;
  if (!options.monitorsAsOutputs) {
    SetMonitors();
  }
  if (options.windowManager != WindowManager::Bare) {
    StartWindowManager();
    StartCompositor();
  }
}

void XServer::SetMonitors() {
  for (std::size_t index = 0; index < options_.monitors.size(); ++index) {
    const PixelRect& monitor = options_.monitors[index];
    // At 96 dots to the inch, as Xvfb's screen is; the first takes over the screen's one output.
    auto size = [](int pixels) {
      return std::to_string(pixels) + "/" + std::to_string(pixels * 254 / 960);
    };
    // Appended piece by piece: GCC 12 at -O3 takes "M" + std::to_string(...) for an overlap. A
    // name that starts with '*' marks the primary monitor.
    std::string name = options_.primaryMonitor == index ? "*M" : "M";
    name += std::to_string(index);
    ChildOptions xrandr;
    xrandr.argv = {"xrandr", "--setmonitor", name,
                   size(monitor.width) + "x" + size(monitor.height) + "+" +
                       std::to_string(monitor.x) + "+" + std::to_string(monitor.y),
                   index == 0 ? "screen" : "none"};
    xrandr.environment = {"PATH=/usr/bin:/bin", "DISPLAY=" + displayName_};
    xrandr.stderrFile = logs_ / "xrandr.log";
    ChildProcess run(xrandr);
    if (run.WaitForExit(kStartTimeout) != 0) {
      throw std::runtime_error("xrandr --setmonitor failed: " + ReadText(logs_ / "xrandr.log"));
    }
  }
}

void XServer::StartWindowManager() {
  const std::string name = NameOf(options_.windowManager);
  ChildOptions manager;
  switch (options_.windowManager) {
    case WindowManager::Openbox:
    case WindowManager::OpenboxPicom:
    case WindowManager::OpenboxXcompmgr:
      manager.argv = {"openbox", "--sm-disable"};
      break;
    case WindowManager::Kwin:
      manager.argv = {"dbus-run-session", "--", "kwin_x11", "--replace"};
      break;
    case WindowManager::Mutter:
      manager.argv = {"dbus-run-session", "--", "mutter", "--x11", "--replace"};
      break;
    case WindowManager::Icewm:
      manager.argv = {"icewm"};
      break;
    case WindowManager::Xfwm4:
      // xfwm4 reads its settings from xfconfd over a session bus, and will not start without
      // them: a bus of its own, which ends with it.
      manager.argv = {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
      break;
    case WindowManager::Xfwm4Compositing:
      manager.argv = {"dbus-run-session", "--", "xfwm4", "--compositor=on", "--sm-client-disable"};
      break;
    case WindowManager::Xmonad:
      // Without a configuration of the user's to compile, it runs its default one.
      manager.argv = {"xmonad"};
      break;
    case WindowManager::Bspwm:
      // In one process group with its hot-key daemon, which ends with it.
      manager.argv = {"sh", "-c", "sxhkd -c \"$HOME/sxhkdrc\" & exec bspwm"};
      break;
    case WindowManager::Bare:
      return;
  }
  // A home of its own, so that nobody's settings change what the tests see.
  const std::filesystem::path home = logs_ / "home";
  std::filesystem::create_directories(home / ".icewm");
  // icewm's task bar, which stays, without the clock and meters that would change the screen
  // between two pictures of it.
  std::ofstream(home / ".icewm" / "preferences")
      << "TaskBarShowClock=0\nTaskBarShowAPMStatus=0\nTaskBarShowCPUStatus=0\n"
         "TaskBarShowNetStatus=0\nTaskBarShowMEMStatus=0\nTaskBarShowMailboxStatus=0\n"
         "TaskBarShowTray=0\n";
  // mutter's settings from a file instead of dconf: without its animations, which would go on
  // changing the screen (a new window's shadow grows for a quarter of a second) after two
  // pictures of it a moment apart agreed.
  std::filesystem::create_directories(home / ".config" / "glib-2.0" / "settings");
  std::ofstream(home / ".config" / "glib-2.0" / "settings" / "keyfile")
      << "[org/gnome/desktop/interface]\nenable-animations=false\n";
  // sxhkd's usual bindings: keys it grabs passively on the root, as every hot-key daemon does.
  std::ofstream(home / "sxhkdrc") << "super + Return\n\ttrue\nsuper + Escape\n\ttrue\n";
  manager.environment = {"PATH=/usr/bin:/bin",
                         "GSETTINGS_BACKEND=keyfile",
                         "DISPLAY=" + displayName_,
                         "HOME=" + home.string(),
                         "XDG_CONFIG_HOME=" + (home / ".config").string(),
                         "XDG_CACHE_HOME=" + (home / ".cache").string(),
                         "NO_AT_BRIDGE=1"};
  manager.stderrFile = logs_ / (name + ".log");
  windowManager_ = std::make_unique<ChildProcess>(manager);

  const DisplayHandle display(XOpenDisplay(displayName_.c_str()));
  if (!display) {
    throw std::runtime_error("XServer: cannot connect to " + displayName_);
  }
  auto previous = XSetErrorHandler(IgnoreErrors);
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  bool ready = false;
  const bool quiet = options_.windowManager == WindowManager::Xmonad ||
                     options_.windowManager == WindowManager::Bspwm;
  while (!(ready = quiet ? RedirectTaken(display.get()) : WindowManagerReady(display.get())) &&
         std::chrono::steady_clock::now() < deadline && windowManager_->Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XSetErrorHandler(previous);
  if (!ready) {
    throw std::runtime_error(name +
                             " did not take the screen: " + ReadText(logs_ / (name + ".log")));
  }
}

void XServer::StartCompositor() {
  ChildOptions compositor;
  switch (options_.windowManager) {
    case WindowManager::OpenboxPicom:
      // The XRender back end: Xvfb has no GPU, and picom's OpenGL one wants one.
      compositor.argv = {"picom", "--backend", "xrender"};
      break;
    case WindowManager::OpenboxXcompmgr:
      compositor.argv = {"xcompmgr"};
      break;
    default:
      return;
  }
  compositor.environment = {"PATH=/usr/bin:/bin", "DISPLAY=" + displayName_,
                            "HOME=" + (logs_ / "home").string()};
  compositor.stderrFile = logs_ / (compositor.argv[0] + ".log");
  compositor_ = std::make_unique<ChildProcess>(compositor);
  // A compositor owns the screen's _NET_WM_CM_S0 selection once it draws the windows.
  const DisplayHandle display(XOpenDisplay(displayName_.c_str()));
  if (!display) {
    throw std::runtime_error("XServer: cannot connect to " + displayName_);
  }
  const Atom selection = XInternAtom(display.get(), "_NET_WM_CM_S0", False);
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (XGetSelectionOwner(display.get(), selection) == None) {
    if (std::chrono::steady_clock::now() >= deadline || !compositor_->Running()) {
      throw std::runtime_error(compositor.argv[0] +
                               " did not start compositing: " + ReadText(compositor.stderrFile));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

XServer::~XServer() {
  if (compositor_) {
    compositor_->Stop();
  }
  if (windowManager_) {
    windowManager_->Stop();
  }
  server_->Stop();
}

}  // namespace riddled::test
