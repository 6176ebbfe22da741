// One registry round trip to the compositor, on a connection of its own.
#include "platform/wayland/WaylandCompositor.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PlatformError.h"

namespace riddled::platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;

// Asks the compositor for its globals and fails with a readable reason when a needed one is
// absent. The listeners fill a Listing on the caller's stack: one adds a name for each global
// announced, the other marks the end when the sync callback returns. WaitFor drives the connection
// until that mark is set or the deadline passes, and only then are the names compared with the
// needed ones.
const char* const kWhat = "failed to open the display";

// The globals the window needs: a surface, shared-memory buffers, a desktop window role, and a
// seat for the keyboard and the pointer.
constexpr std::array<std::string_view, 4> kNeededGlobals = {"wl_compositor", "wl_shm",
                                                            "xdg_wm_base", "wl_seat"};

struct WaylandDeleter {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
  void operator()(wl_callback* callback) const { wl_callback_destroy(callback); }
};

struct Listing {
  std::vector<std::string> globals;
  bool done = false;
};

// The name is copied into a std::string because the event's own text is valid only while the
// handler runs.
void registry_handle_global(void* data, wl_registry*, std::uint32_t, const char* interface,
                            std::uint32_t) {
  static_cast<Listing*>(data)->globals.emplace_back(interface);
}
// Does nothing, but must exist: libwayland aborts when an event arrives for a null listener entry.
void registry_handle_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{registry_handle_global, registry_handle_global_remove};

void callback_handle_done(void* data, wl_callback*, std::uint32_t) {
  static_cast<Listing*>(data)->done = true;
}
const wl_callback_listener kCallbackListener{callback_handle_done};

[[noreturn]] void Fail(const std::string& why) { throw PlatformError(kWhat, why); }

// Reads and dispatches until the sync callback has come back, or the time is up.
void WaitFor(wl_display* display, const Listing& listing, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!listing.done) {
    // A read can be prepared only while the queue is empty, so events already queued are
    // dispatched first.
    while (wl_display_prepare_read(display) != 0) {
      wl_display_dispatch_pending(display);
    }
    // Requests wait in a client-side buffer; unflushed, they would leave the compositor with
    // nothing to answer.
    wl_display_flush(display);
    // Rounded up, so 0.4 ms left still polls for 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    const int ready = left > 0 ? poll(&fd, 1, static_cast<int>(left)) : 0;
    if (ready <= 0) {
      // A prepared read must be either carried out or cancelled before this thread leaves or
      // prepares another.
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      Fail("the Wayland compositor did not answer within " + std::to_string(limit.count()) + " ms");
    }
    // Reading only queues the events; the dispatch after it runs the handlers that can set done.
    if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0) {
      Fail(std::string("the Wayland connection failed: ") + std::strerror(errno));
    }
  }
}

}  // namespace

void CheckWaylandCompositor(std::chrono::milliseconds limit) {
  if (std::getenv("WAYLAND_SOCKET")) {
    return;
  }
  std::unique_ptr<wl_display, WaylandDeleter> display(wl_display_connect(nullptr));
  if (!display) {
    return;
  }
  Listing listing;
  // Declared after the display, so the registry and the callback are destroyed before the
  // connection they belong to.
  std::unique_ptr<wl_registry, WaylandDeleter> registry(wl_display_get_registry(display.get()));
  wl_registry_add_listener(registry.get(), &kRegistryListener, &listing);
  // The compositor handles requests in order, so the answer to this one follows the globals
  // announced for the registry.
  std::unique_ptr<wl_callback, WaylandDeleter> sync(wl_display_sync(display.get()));
  wl_callback_add_listener(sync.get(), &kCallbackListener, &listing);
  WaitFor(display.get(), listing, limit);

  std::string missing;
  for (const std::string_view needed : kNeededGlobals) {
    if (std::find(listing.globals.begin(), listing.globals.end(), needed) ==
        listing.globals.end()) {
      missing += (missing.empty() ? "" : ", ");
      missing += needed;
    }
  }
  if (!missing.empty()) {
    const bool noSeat = missing.find("wl_seat") != std::string::npos;
    Fail("the Wayland compositor does not offer " + missing +
         (noSeat ? " (it has no keyboard or pointer)" : "") + ", which the window needs");
  }
}

}  // namespace riddled::platform::wayland
