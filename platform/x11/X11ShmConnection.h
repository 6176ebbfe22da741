// A connection of our own to the X server with its shared segments attached to it.
#pragma once

#include <memory>

namespace riddled::platform::x11 {

// The screen is read through it at start-up into a segment of the screen's size, and the window's
// frames are put through it after: the first one straight from that segment, the rest through a
// small one made with it, so that the first frame waits for no fresh segment. Opaque outside
// platform/x11.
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
