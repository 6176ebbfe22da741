// The desktop's picture, asked for first thing and taken on a thread of its own while the
// windows are made.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "platform/portal/PortalPicture.h"
#include "platform/portal/ScreenshotPortal.h"

namespace riddled::platform::wayland {

class DesktopShot {
 public:
  // Sends the request at once (KWin's ScreenShot2 on KDE, else the portal's Screenshot), as the
  // first picture of a run (see TakeDesktopPicture).
  explicit DesktopShot(portal::PortalOptions options);
  // A picture still on its way is withdrawn.
  ~DesktopShot();
  DesktopShot(const DesktopShot&) = delete;
  DesktopShot& operator=(const DesktopShot&) = delete;

  // Waits for the picture and hands it over. Throws PlatformError as TakeDesktopPicture does.
  formats::PixelBuffer Take();

 private:
  // Kept for taking the picture in Take when no thread could be started.
  portal::PortalOptions options_;
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<formats::PixelBuffer> picture_;
  std::exception_ptr failure_;
  bool taken_ = false;
  std::thread thread_;
};

}  // namespace riddled::platform::wayland
