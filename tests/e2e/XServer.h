// A private Xvfb screen for one test, optionally with openbox managing it.
#pragma once

#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace riddled::e2e {

struct XServerOptions {
  int width = 1280;
  int height = 720;
  int depth = 24;
  // Xvfb's -br: an all-black root, the way XWayland shows the screen to an X program.
  bool blackRoot = false;
  bool openbox = false;
};

class XServer {
 public:
  // Waits until the server takes connections (and openbox has taken the screen); throws
  // std::runtime_error with the server's log if it does not within a few seconds.
  explicit XServer(const XServerOptions& options);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", a display number Xvfb picked itself, so tests may run side by side.
  const std::string& DisplayName() const { return displayName_; }
  const XServerOptions& Options() const { return options_; }

 private:
  void StartOpenbox();

  XServerOptions options_;
  TempDir logs_{"riddled-e2e-x"};
  std::unique_ptr<ChildProcess> xvfb_;
  std::unique_ptr<ChildProcess> openbox_;
  std::string displayName_;
};

}  // namespace riddled::e2e
