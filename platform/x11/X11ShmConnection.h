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

}  // namespace riddled::platform::x11
