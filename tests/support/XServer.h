// A private X screen for one test (Xvfb, or X.Org's dummy driver for monitors as outputs),
// optionally with a window manager managing it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RgbImage.h"
#include "tests/support/TempDir.h"

namespace riddled::test {

// The window managers the tests run under, all from Debian, all able to start on Xvfb; Bare is
// none at all. OpenboxPicom and OpenboxXcompmgr are openbox with a compositor of its own beside
// it; Bspwm has sxhkd beside it for its keys, as it always does.
enum class WindowManager {
  Bare,
  Openbox,
  Icewm,
  Xfwm4,
  Xfwm4Compositing,
  Kwin,
  Mutter,
  OpenboxPicom,
  OpenboxXcompmgr,
  Xmonad,
  Bspwm
};

const char* NameOf(WindowManager manager);
// Whether the screen is drawn by a compositor, which repaints a while after a change.
bool Composites(WindowManager manager);

struct XServerOptions {
  int width = 1280;
  int height = 720;
  int depth = 24;
  // Xvfb's -br: an all-black root, the way XWayland shows the screen to an X program.
  bool blackRoot = false;
  WindowManager windowManager = WindowManager::Bare;
  // RandR monitors to split the screen into, as `xrandr --setmonitor` makes them; empty: the
  // screen is one monitor.
  std::vector<PixelRect> monitors{};
  // Which of them is the primary one, if any: Windows counts its desktop from that one's corner.
  std::optional<std::size_t> primaryMonitor{};
  // The monitors as RandR outputs of their own, on X.Org's server with its dummy driver
  // (tests/support/xorg-outputs), instead of RandR monitors over Xvfb's single output: Wine 10
  // reads its monitors from outputs only.
  bool monitorsAsOutputs = false;
};

class XServer {
 public:
  // Waits until the server takes connections (and the window manager has taken the screen); throws
  // std::runtime_error with the server's log if it does not within a few seconds.
  explicit XServer(const XServerOptions& options);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", a display number Xvfb picked itself, so tests may run side by side.
  const std::string& DisplayName() const { return displayName_; }
  const XServerOptions& Options() const { return options_; }
  // The server's process, whose CPU time tells what its clients make it do (with
  // monitorsAsOutputs, the script that started it).
  pid_t Pid() const { return server_->Pid(); }
  // SIGKILL, as when the server crashes: its clients' connections break without warning.
  void Kill() { server_->Kill(); }

 private:
  void SetMonitors();
  void StartWindowManager();
  void StartCompositor();

  XServerOptions options_;
  TempDir logs_{"riddled-e2e-x"};
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
  std::unique_ptr<ChildProcess> compositor_;
  std::string displayName_;
};

}  // namespace riddled::test
