// Taking the desktop's picture on a thread.
#include "platform/wayland/DesktopShot.h"

#include <system_error>
#include <utility>

#include "platform/PlatformError.h"
#include "platform/portal/PortalScreen.h"

namespace riddled::platform::wayland {

DesktopShot::DesktopShot(portal::PortalOptions options) {
  std::function<bool()> stop = std::move(options.stopRequested);
  // The callback holds its own reference to the flag and the caller's former callback, so either
  // one can stop the request. It must be in options_ before the thread starts, because the thread
  // reads options_.
  options.stopRequested = [abandoned = abandoned_, stop = std::move(stop)] {
    return abandoned->load() || (stop && stop());
  };
  options_ = std::move(options);
  try {
    thread_ = std::thread([this] {
      try {
        picture_ = portal::TakeDesktopPicture(options_, true);
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: Take asks for the picture itself, the windows made without it.
  }
}

DesktopShot::~DesktopShot() {
  // Set before the join, so that the wait ends as soon as the request notices it.
  abandoned_->store(true);
  if (thread_.joinable()) {
    thread_.join();
  }
}

formats::PixelBuffer DesktopShot::Take() {
  // The join also makes the thread's writes to picture_ and failure_ visible here, as no lock
  // guards them.
  if (thread_.joinable()) {
    thread_.join();
  }
  // The failure is cleared as it is thrown and taken_ stays false, so another Take asks for the
  // picture again on the calling thread.
  if (failure_) {
    std::rethrow_exception(std::exchange(failure_, nullptr));
  }
  if (!picture_ && !taken_) {
    picture_ = portal::TakeDesktopPicture(options_, true);
  }
  if (!picture_) {
    throw PlatformError("failed to read the screen", "the desktop's picture was taken already");
  }
  formats::PixelBuffer picture = std::move(*picture_);
  // A moved-from optional still counts as holding a value; without the reset a second Take would
  // return an emptied picture instead of throwing.
  picture_.reset();
  taken_ = true;
  return picture;
}

}  // namespace riddled::platform::wayland
