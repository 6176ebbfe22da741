// The connection to the Wayland compositor: its globals, its outputs and their layout, and
// waiting for its answers within a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Rect.h"
#include "platform/wayland/WaylandHandles.h"

struct pollfd;

namespace riddled::platform::wayland {

// One output as the compositor describes it.
struct OutputInfo {
  WaylandHandle<wl_output> output;
  WaylandHandle<zxdg_output_v1> xdgOutput;
  std::uint32_t name = 0;
  // The compositor's name for it ("DP-1", "HEADLESS-2"), from wl_output 4 or xdg-output 2;
  // empty where neither says it.
  std::string connector;
  // Its place and size in the compositor's layout, in logical pixels: from xdg-output where
  // the compositor offers it, else from the output's own position, mode and scale.
  Rect logical;
  bool logicalFromXdgOutput = false;
  int x = 0;
  int y = 0;
  // The current mode in the output's own pixels, turned as the output is.
  int modeWidth = 0;
  int modeHeight = 0;
  std::int32_t transform = 0;
  int scale = 1;

  // The output's place, size and pixels as best known.
  Rect Logical() const;
};

class WaylandConnection {
 public:
  // Connects to the compositor that WAYLAND_DISPLAY (or WAYLAND_SOCKET) names and lists its
  // globals and outputs. Throws PlatformError ("failed to open the display: ...") when there is
  // no compositor, it does not answer within `limit`, or it lacks a global the window needs (a
  // surface, shared-memory buffers, a desktop window role, and a seat for the keyboard and the
  // pointer: Weston's headless back end has no seat).
  // Null when there is no compositor to reach at all, for the caller to try another window
  // system.
  static std::unique_ptr<WaylandConnection> Connect(
      std::chrono::milliseconds limit = std::chrono::seconds(5));
  WaylandConnection(WaylandHandle<wl_display> display, std::chrono::milliseconds limit);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* Display() const { return display_.get(); }
  wl_compositor* Compositor() const { return compositor_.get(); }
  wl_shm* Shm() const { return shm_.get(); }
  xdg_wm_base* WmBase() const { return wmBase_.get(); }
  wl_seat* Seat() const { return seat_.get(); }
  // Null where the compositor does not offer them.
  wp_viewporter* Viewporter() const { return viewporter_.get(); }
  wp_fractional_scale_manager_v1* FractionalScale() const { return fractionalScale_.get(); }
  zwlr_screencopy_manager_v1* ScreenCopy() const { return screenCopy_.get(); }
  const std::vector<std::unique_ptr<OutputInfo>>& Outputs() const { return outputs_; }

  // The seat's capabilities (WL_SEAT_CAPABILITY_*), whenever the compositor says them.
  void OnSeatCapabilities(std::function<void(std::uint32_t)> handler);

  // Sends what is queued and waits until the compositor has answered all of it. Throws
  // PlatformError when it does not within the connection's limit, or the connection fails.
  void Roundtrip();

  // Sends what is queued, then reads and handles what the compositor sends, waiting up to
  // `timeoutMs` (-1: without end) for it or for one of `extra` to be ready (their revents are
  // set). Returns false once the connection has failed.
  bool Dispatch(int timeoutMs, std::span<pollfd> extra = {});

  // Called by the listeners.
  void AddGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
  void SeatCapabilities(std::uint32_t capabilities);

 private:
  struct Global {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;
  };
  void Bind(const Global& global);
  void AddXdgOutput(OutputInfo& output);

  std::chrono::milliseconds limit_;
  WaylandHandle<wl_display> display_;
  WaylandHandle<wl_registry> registry_;
  WaylandHandle<wl_compositor> compositor_;
  WaylandHandle<wl_shm> shm_;
  WaylandHandle<xdg_wm_base> wmBase_;
  WaylandHandle<wl_seat> seat_;
  WaylandHandle<wp_viewporter> viewporter_;
  WaylandHandle<wp_fractional_scale_manager_v1> fractionalScale_;
  WaylandHandle<zxdg_output_manager_v1> xdgOutputs_;
  WaylandHandle<zwlr_screencopy_manager_v1> screenCopy_;
  std::vector<std::unique_ptr<OutputInfo>> outputs_;
  // Listed before they are bound, so that a compositor lacking one is told apart first.
  std::vector<Global> globals_;
  bool listed_ = false;
  std::uint32_t seatCapabilities_ = 0;
  std::function<void(std::uint32_t)> onSeatCapabilities_;
};

}  // namespace riddled::platform::wayland
