// A connection of our own to the X server with one small shared segment attached to it.
#pragma once

#include <memory>

namespace riddled::platform::x11 {

// The screen is read through it at start-up and the window's frames are put through it after, so
// that neither this process nor the X server has to fault in a fresh segment's pages for the
// first frame (about 3 ms). Opaque outside platform/x11.
struct ShmConnection;
struct ShmConnectionDeleter {
  void operator()(ShmConnection* connection) const;
};
using ShmConnectionHandle = std::unique_ptr<ShmConnection, ShmConnectionDeleter>;

// Where the screen reader leaves its connection for the window's frames, both on the thread the
// window is used on.
class ShmConnectionHandoff {
 public:
  void Give(ShmConnectionHandle connection) { connection_ = std::move(connection); }
  // Empty when nothing was left, or it was taken.
  ShmConnectionHandle Take() { return std::move(connection_); }

 private:
  ShmConnectionHandle connection_;
};

}  // namespace riddled::platform::x11
