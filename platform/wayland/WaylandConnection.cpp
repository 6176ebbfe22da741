// The connection to the compositor: the registry, the outputs and the waits for answers.
#include "platform/wayland/WaylandConnection.h"

#include <fractional-scale-v1-client.h>
#include <poll.h>
#include <viewporter-client.h>
#include <wayland-client.h>
#include <wlr-screencopy-unstable-v1-client.h>
#include <xdg-output-unstable-v1-client.h>
#include <xdg-shell-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/PlatformError.h"

namespace riddled::platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;

// Opens the display, collects what the compositor offers and keeps the state of its outputs and
// seat. The constructor needs two round trips: the first lists the globals, which are then checked
// and bound, and the second brings the first events of the objects just bound. The C listeners
// reach their WaylandConnection or OutputInfo through the data pointer, so both must stay at one
// address while the listeners are attached. Dispatch is where events are read and handlers run,
// and Roundtrip repeats it until the compositor has answered or the limit has passed.
const char* const kWhat = "failed to open the display";

// The globals the window needs: a surface, shared-memory buffers, a desktop window role, and a
// seat for the keyboard and the pointer.
constexpr std::array<std::string_view, 4> kNeededGlobals = {"wl_compositor", "wl_shm",
                                                            "xdg_wm_base", "wl_seat"};

[[noreturn]] void Fail(const std::string& why) { throw PlatformError(kWhat, why); }

// Binds at the lower of the two versions: asking for more than is offered is a protocol error, and
// going above the wanted one could bring events the listeners have no handler for. With 4 wanted,
// an offer of 6 binds 4 and an offer of 3 binds 3.
template <typename T>
T* BindGlobal(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
              std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void registry_handle_global(void* data, wl_registry* /*registry*/, std::uint32_t name,
                            const char* interface, std::uint32_t version) {
  static_cast<WaylandConnection*>(data)->AddGlobal(name, interface, version);
}
// A global's removal changes nothing here: an unplugged output keeps its OutputInfo, so references
// to it, such as OutputWindow's, stay valid.
void registry_handle_global_remove(void* /*data*/, wl_registry* /*registry*/,
                                   std::uint32_t /*name*/) {}
const wl_registry_listener kRegistryListener{registry_handle_global, registry_handle_global_remove};

// Answered only while events are being dispatched; a compositor may take a client that stays
// silent for hung.
void wm_base_handle_ping(void* /*data*/, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener{wm_base_handle_ping};

void seat_handle_capabilities(void* data, wl_seat* /*seat*/, std::uint32_t capabilities) {
  static_cast<WaylandConnection*>(data)->SeatCapabilities(capabilities);
}
// Empty but needed: libwayland aborts when an event arrives whose listener entry is null. The same
// goes for the other empty handlers.
void seat_handle_name(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
const wl_seat_listener kSeatListener{seat_handle_capabilities, seat_handle_name};

void output_handle_geometry(void* data, wl_output* /*output*/, std::int32_t x, std::int32_t y,
                            std::int32_t /*physicalWidth*/, std::int32_t /*physicalHeight*/,
                            std::int32_t /*subpixel*/, const char* /*make*/, const char* /*model*/,
                            std::int32_t transform) {
  auto& info = *static_cast<OutputInfo*>(data);
  info.x = x;
  info.y = y;
  info.transform = transform;
}
void output_handle_mode(void* data, wl_output* /*output*/, std::uint32_t flags, std::int32_t width,
                        std::int32_t height, std::int32_t /*refresh*/) {
  // A compositor may list modes that are not in use; only the current one gives the output's
  // pixels.
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
    auto& info = *static_cast<OutputInfo*>(data);
    info.modeWidth = width;
    info.modeHeight = height;
  }
}
// Values are stored as each event arrives, not held back until this one; the constructor's second
// round trip is what makes the first set complete.
void output_handle_done(void* /*data*/, wl_output* /*output*/) {}
void output_handle_scale(void* data, wl_output* /*output*/, std::int32_t factor) {
  // At least 1, because Logical divides by it.
  static_cast<OutputInfo*>(data)->scale = std::max(1, factor);
}
void output_handle_name(void* data, wl_output* /*output*/, const char* name) {
  // The xdg-output listener writes the same field, so the name that arrives last stands.
  static_cast<OutputInfo*>(data)->connector = name;
}
void output_handle_description(void* /*data*/, wl_output* /*output*/, const char* /*description*/) {
}
const wl_output_listener kOutputListener{output_handle_geometry, output_handle_mode,
                                         output_handle_done,     output_handle_scale,
                                         output_handle_name,     output_handle_description};

void xdg_output_handle_logical_position(void* data, zxdg_output_v1* /*output*/, std::int32_t x,
                                        std::int32_t y) {
  auto& info = *static_cast<OutputInfo*>(data);
  info.logical.x = x;
  info.logical.y = y;
  info.logicalFromXdgOutput = true;
}
void xdg_output_handle_logical_size(void* data, zxdg_output_v1* /*output*/, std::int32_t width,
                                    std::int32_t height) {
  auto& info = *static_cast<OutputInfo*>(data);
  info.logical.width = width;
  info.logical.height = height;
  // Position and size each set this flag, so it alone does not prove that a size has come; Logical
  // tests the size as well.
  info.logicalFromXdgOutput = true;
}
void xdg_output_handle_done(void* /*data*/, zxdg_output_v1* /*output*/) {}
void xdg_output_handle_name(void* data, zxdg_output_v1* /*output*/, const char* name) {
  static_cast<OutputInfo*>(data)->connector = name;
}
void xdg_output_handle_description(void* /*data*/, zxdg_output_v1* /*output*/,
                                   const char* /*description*/) {}
const zxdg_output_v1_listener kXdgOutputListener{
    xdg_output_handle_logical_position, xdg_output_handle_logical_size, xdg_output_handle_done,
    xdg_output_handle_name, xdg_output_handle_description};

// The data is the local flag of the Roundtrip that is waiting.
void callback_handle_done(void* data, wl_callback* /*callback*/, std::uint32_t /*time*/) {
  *static_cast<bool*>(data) = true;
}
const wl_callback_listener kCallbackListener{callback_handle_done};

}  // namespace

// Prefers the place and size xdg-output gave, and otherwise works them out from the mode, the turn
// and the whole-number scale. A 3840x2160 mode with transform 1 and scale 2 becomes 1080x1920.
Rect OutputInfo::Logical() const {
  if (logicalFromXdgOutput && logical.width > 0 && logical.height > 0) {
    return logical;
  }
  // A turned output's mode is its pixels before the turn.
  const bool turned = (transform & 1) != 0;
  // Odd transforms are the quarter turns, flipped or not, which swap width and height.
  const int width = turned ? modeHeight : modeWidth;
  const int height = turned ? modeWidth : modeHeight;
  // Never below 1, as callers divide by the width: OutputWindow::PixelsPerLogical does.
  return {x, y, std::max(1, width / scale), std::max(1, height / scale)};
}

// A null result means no compositor could be reached. One that is reached but lacks a needed
// global, or does not answer in time, makes the constructor throw PlatformError instead.
std::unique_ptr<WaylandConnection> WaylandConnection::Connect(std::chrono::milliseconds limit) {
  WaylandHandle<wl_display> display(wl_display_connect(nullptr));
  if (!display) {
    return nullptr;
  }
  return std::make_unique<WaylandConnection>(std::move(display), limit);
}

WaylandConnection::WaylandConnection(WaylandHandle<wl_display> display,
                                     std::chrono::milliseconds limit)
    : limit_(limit), display_(std::move(display)) {
  registry_.reset(wl_display_get_registry(display_.get()));
  wl_registry_add_listener(registry_.get(), &kRegistryListener, this);
  // The registry announces its globals before it answers the sync, so globals_ is complete after
  // this.
  Roundtrip();
  std::string missing;
  // Gathers every missing name before failing, so that one message lists them all, as in "wl_shm,
  // wl_seat".
  for (const std::string_view needed : kNeededGlobals) {
    if (std::none_of(globals_.begin(), globals_.end(),
                     [&](const Global& global) { return global.interface == needed; })) {
      missing += (missing.empty() ? "" : ", ");
      missing += needed;
    }
  }
  if (!missing.empty()) {
    const bool noSeat = missing.find("wl_seat") != std::string::npos;
    Fail("the Wayland compositor does not offer " + missing +
         (noSeat ? " (it has no keyboard or pointer)" : "") + ", which the window needs");
  }
  // From here AddGlobal treats an announcement as a late one. It must be set before the next round
  // trip, since nothing goes through globals_ again after the loop below.
  listed_ = true;
  for (const Global& global : globals_) {
    Bind(global);
  }
  // Done after all the binding, because the registry may announce an output before the xdg-output
  // manager.
  for (const auto& output : outputs_) {
    AddXdgOutput(*output);
  }
  // The outputs' modes, scales and places, the seat's capabilities.
  Roundtrip();
}

WaylandConnection::~WaylandConnection() {
  // Everything made on the connection goes before it.
  outputs_.clear();
  screenCopy_.reset();
  xdgOutputs_.reset();
  fractionalScale_.reset();
  viewporter_.reset();
  seat_.reset();
  wmBase_.reset();
  shm_.reset();
  compositor_.reset();
  // The display itself is not reset here: it goes with the members, after this body, when nothing
  // made on it is left.
  registry_.reset();
}

void WaylandConnection::AddGlobal(std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
  Global global{name, interface, version};
  if (listed_) {
    // An output plugged in later.
    if (global.interface == wl_output_interface.name) {
      // Bind appends the new output, which is why back() is the right one below. Its mode, scale
      // and place are not known yet; they come with later events.
      Bind(global);
      AddXdgOutput(*outputs_.back());
    }
    return;
  }
  globals_.push_back(std::move(global));
}

void WaylandConnection::Bind(const Global& global) {
  wl_registry* registry = registry_.get();
  const std::string_view interface = global.interface;
  if (interface == wl_compositor_interface.name) {
    // Version 4 for damage in the buffer's own pixels.
    compositor_.reset(BindGlobal<wl_compositor>(registry, global.name, &wl_compositor_interface,
                                                global.version, 4));
  } else if (interface == wl_shm_interface.name) {
    shm_.reset(BindGlobal<wl_shm>(registry, global.name, &wl_shm_interface, global.version, 1));
  } else if (interface == xdg_wm_base_interface.name) {
    wmBase_.reset(
        BindGlobal<xdg_wm_base>(registry, global.name, &xdg_wm_base_interface, global.version, 2));
    xdg_wm_base_add_listener(wmBase_.get(), &kWmBaseListener, this);
  } else if (interface == wl_seat_interface.name && !seat_) {
    // Version 5 for release; the keymap is mapped privately, as version 7 asks.
    seat_.reset(BindGlobal<wl_seat>(registry, global.name, &wl_seat_interface, global.version, 5));
    // Only the first seat is bound, as the test above requires seat_ to be empty. Its capabilities
    // arrive in a later dispatch.
    wl_seat_add_listener(seat_.get(), &kSeatListener, this);
  } else if (interface == wp_viewporter_interface.name) {
    viewporter_.reset(BindGlobal<wp_viewporter>(registry, global.name, &wp_viewporter_interface,
                                                global.version, 1));
  } else if (interface == wp_fractional_scale_manager_v1_interface.name) {
    fractionalScale_.reset(BindGlobal<wp_fractional_scale_manager_v1>(
        registry, global.name, &wp_fractional_scale_manager_v1_interface, global.version, 1));
  } else if (interface == zxdg_output_manager_v1_interface.name) {
    xdgOutputs_.reset(BindGlobal<zxdg_output_manager_v1>(
        registry, global.name, &zxdg_output_manager_v1_interface, global.version, 3));
  } else if (interface == zwlr_screencopy_manager_v1_interface.name) {
    screenCopy_.reset(BindGlobal<zwlr_screencopy_manager_v1>(
        registry, global.name, &zwlr_screencopy_manager_v1_interface, global.version, 1));
  } else if (interface == wl_output_interface.name) {
    // Held by pointer so that its address stays the same as outputs_ grows; the listeners keep
    // that address.
    auto output = std::make_unique<OutputInfo>();
    output->name = global.name;
    output->output.reset(
        BindGlobal<wl_output>(registry, global.name, &wl_output_interface, global.version, 4));
    wl_output_add_listener(output->output.get(), &kOutputListener, output.get());
    outputs_.push_back(std::move(output));
  }
}

void WaylandConnection::AddXdgOutput(OutputInfo& output) {
  // Without the manager the output has no xdg-output, and Logical falls back to the mode and
  // scale.
  if (xdgOutputs_ && !output.xdgOutput) {
    output.xdgOutput.reset(
        zxdg_output_manager_v1_get_xdg_output(xdgOutputs_.get(), output.output.get()));
    zxdg_output_v1_add_listener(output.xdgOutput.get(), &kXdgOutputListener, &output);
  }
}

// Calls the new handler at once with the last known capabilities, because the seat's first event
// normally came during construction and would otherwise be missed. An empty handler ends the
// calls.
void WaylandConnection::OnSeatCapabilities(std::function<void(std::uint32_t)> handler) {
  onSeatCapabilities_ = std::move(handler);
  if (onSeatCapabilities_) {
    onSeatCapabilities_(seatCapabilities_);
  }
}

void WaylandConnection::SeatCapabilities(std::uint32_t capabilities) {
  seatCapabilities_ = capabilities;
  if (onSeatCapabilities_) {
    onSeatCapabilities_(capabilities);
  }
}

// Waits until the compositor has handled all requests sent so far: it answers the sync in order,
// after the events those requests caused. Throws PlatformError on a timeout or a failed
// connection.
void WaylandConnection::Roundtrip() {
  bool done = false;
  // Declared after the flag its listener points to, so the callback is destroyed first, also when
  // Fail throws.
  WaylandHandle<wl_callback> sync(wl_display_sync(display_.get()));
  wl_callback_add_listener(sync.get(), &kCallbackListener, &done);
  const auto end = Clock::now() + limit_;
  while (!done) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      Fail("the Wayland compositor did not answer within " + std::to_string(limit_.count()) +
           " ms");
    }
    if (!Dispatch(static_cast<int>(left))) {
      Fail(std::string("the Wayland connection failed: ") + std::strerror(errno));
    }
  }
}

// Handles one batch of events, waiting up to timeoutMs for it, and polls the caller's descriptors
// in `extra` at the same time. True means only that the connection works: a timeout or an
// interrupting signal gives true too, so callers test their own condition again.
bool WaylandConnection::Dispatch(int timeoutMs, std::span<pollfd> extra) {
  wl_display* display = display_.get();
  // Fails while events already read are still queued. They are dispatched first, or poll could
  // sleep although an answer is at hand.
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) {
      return false;
    }
  }
  // A full socket is waited out below along with the answers.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    // Once prepared, a read must be either carried out or cancelled on each way out, or other
    // threads reading this display would block.
    wl_display_cancel_read(display);
    return false;
  }
  std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}};
  fds.insert(fds.end(), extra.begin(), extra.end());
  int ready = poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0 && errno != EINTR) {
    wl_display_cancel_read(display);
    return false;
  }
  // Hands the poll results back in the caller's order: extra[0] is fds[1], as the display comes
  // first.
  std::copy(fds.begin() + 1, fds.end(), extra.begin());
  // An error or hang-up goes to the read as well, which then reports the broken connection.
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display) != 0) {
      return false;
    }
  } else {
    wl_display_cancel_read(display);
  }
  // Reading only queues the events; their handlers run here.
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace riddled::platform::wayland
