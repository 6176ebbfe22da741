// The desktop a kiosk compositor shows before riddled: one fullscreen window of the tests'
// own with the tests' pattern (each pixel its own colour) at the size the compositor gives it.
//
//   riddled_shown_pattern
// Prints "shown WIDTHxHEIGHT" each time it has committed a frame of a new size, and runs until
// it is ended or the compositor closes it.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "tests/support/WaylandSupport.h"
#include "xdg-shell-client.h"

namespace {

// Shows a generated picture in a fullscreen Wayland window and redraws it whenever the compositor
// settles on another size. The listeners only record what arrives in the one Client that main
// owns, apart from the ping, which is answered at once; the loop in main then acknowledges the
// newest configure, builds a buffer if the size changed, and commits. Wayland objects are held by
// owning pointers whose deleter picks the matching destroy call, so the order of declarations in
// main decides the order of teardown.
struct WaylandDeleter {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
  void operator()(wl_compositor* compositor) const { wl_compositor_destroy(compositor); }
  void operator()(wl_shm* shm) const { wl_shm_destroy(shm); }
  void operator()(xdg_wm_base* base) const { xdg_wm_base_destroy(base); }
  void operator()(wl_surface* surface) const { wl_surface_destroy(surface); }
  void operator()(xdg_surface* surface) const { xdg_surface_destroy(surface); }
  void operator()(xdg_toplevel* toplevel) const { xdg_toplevel_destroy(toplevel); }
  void operator()(wl_buffer* buffer) const { wl_buffer_destroy(buffer); }
};
template <typename T>
using Owned = std::unique_ptr<T, WaylandDeleter>;

// What the listeners leave for main: the bound globals, the last size given, and whether a
// configure still waits for its acknowledgement. Width and height stay 0 until the compositor
// names a size.
struct Client {
  Owned<wl_compositor> compositor;
  Owned<wl_shm> shm;
  Owned<xdg_wm_base> base;
  int width = 0;
  int height = 0;
  std::uint32_t serial = 0;
  bool configured = false;
  bool closed = false;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& client = *static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    // Version 4 is needed for wl_surface_damage_buffer, which main uses; a surface takes its
    // version from the compositor object that created it.
    client.compositor.reset(
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4)));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client.shm.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client.base.reset(
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1)));
  }
}
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{Global, GlobalRemoved};

// A client that leaves pings unanswered may be treated as hung by the compositor.
void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kBaseListener{Ping};

// This event closes a configure sequence, after the toplevel's own event has delivered the size.
// Only the flag is set here, so main acts on a complete set of values; if several sequences arrive
// in one dispatch, acknowledging the last serial covers the earlier ones.
void SurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) {
  auto& client = *static_cast<Client*>(data);
  client.serial = serial;
  client.configured = true;
}
const xdg_surface_listener kSurfaceListener{SurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
  auto& client = *static_cast<Client*>(data);
  // Zero means the client may choose, so the last real size is kept. Both fields change together,
  // which is why main can test the width alone.
  if (width > 0 && height > 0) {
    client.width = width;
    client.height = height;
  }
}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; }
// Version 1 of xdg_wm_base, the one bound above, has neither this event nor the capabilities one;
// the empty handlers fill their slots in the listener.
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener{ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                              ToplevelCapabilities};

// The pattern in a wl_shm buffer of its own memory, which the buffer keeps once the pool and the
// descriptor are gone.
Owned<wl_buffer> PatternBuffer(wl_shm* shm, int width, int height) {
  const riddled::platform::formats::PixelBuffer pattern =
      riddled::test::PatternImage(width, height);
  const std::size_t bytes = pattern.pixels.size() * sizeof(std::uint32_t);
  // The memory must be a file descriptor, since that is how wl_shm shares it with the compositor.
  // It starts empty, and ftruncate gives it its size before it is mapped.
  const int fd = memfd_create("riddled-pattern", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    throw std::runtime_error("no memory for the pattern");
  }
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    throw std::runtime_error("no memory for the pattern");
  }
  std::memcpy(pixels, pattern.pixels.data(), bytes);
  // The pixels live in the shared file, not in this mapping, so they outlast it.
  munmap(pixels, bytes);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  // Rows are packed at four bytes a pixel: 1280 pixels make a stride of 5120. XRGB8888 ignores the
  // top byte, so the pattern shows as opaque whatever that byte holds.
  Owned<wl_buffer> buffer(
      wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888));
  wl_shm_pool_destroy(pool);
  // libwayland duplicates the descriptor when it queues the request, so closing ours does not take
  // it from the pool.
  close(fd);
  return buffer;
}

}  // namespace

int main() {
  try {
    // Declared first so that it is destroyed last: the other proxies need the connection when they
    // are destroyed.
    Owned<wl_display> display(wl_display_connect(nullptr));
    if (!display) {
      std::cerr << "riddled_shown_pattern: no compositor\n";
      return 1;
    }
    Client client;
    Owned<wl_registry> registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &kRegistryListener, &client);
    // The globals are announced in answer to the registry request; after this round trip the
    // existing ones have passed through Global, so an empty pointer means the interface is
    // lacking.
    wl_display_roundtrip(display.get());
    if (!client.compositor || !client.shm || !client.base) {
      std::cerr << "riddled_shown_pattern: the compositor lacks wl_compositor, wl_shm or "
                   "xdg_wm_base\n";
      return 1;
    }
    xdg_wm_base_add_listener(client.base.get(), &kBaseListener, &client);
    // The surface, its xdg_surface and the toplevel are declared in this order so that they are
    // destroyed in reverse, as xdg-shell demands of role objects.
    Owned<wl_surface> surface(wl_compositor_create_surface(client.compositor.get()));
    Owned<xdg_surface> shell(xdg_wm_base_get_xdg_surface(client.base.get(), surface.get()));
    xdg_surface_add_listener(shell.get(), &kSurfaceListener, &client);
    Owned<xdg_toplevel> toplevel(xdg_surface_get_toplevel(shell.get()));
    xdg_toplevel_add_listener(toplevel.get(), &kToplevelListener, &client);
    xdg_toplevel_set_title(toplevel.get(), "pattern");
    xdg_toplevel_set_fullscreen(toplevel.get(), nullptr);
    // This first commit carries no buffer on purpose: it asks for the initial configure, and
    // xdg-shell forbids attaching a buffer before that has been acknowledged.
    wl_surface_commit(surface.get());
    Owned<wl_buffer> buffer;
    int shownWidth = 0;
    int shownHeight = 0;
    // Dispatch sends queued requests, then blocks for events; a negative result, such as a lost
    // connection, ends the loop just as a close does.
    while (!client.closed && wl_display_dispatch(display.get()) >= 0) {
      // Other events, a ping for instance, also wake the loop and call for no frame.
      if (!client.configured) continue;
      client.configured = false;
      xdg_surface_ack_configure(shell.get(), client.serial);
      // A compositor that leaves the size to the client until it sees a buffer (cage 0.1) gets
      // one pixel, and then gives the output's size.
      const int width = client.width > 0 ? client.width : 1;
      const int height = client.width > 0 ? client.height : 1;
      // The shown size starts at 0x0 and a chosen one is at least 1x1, so the first configure
      // draws. A compositor that first sends 0x0 and then 1280x720 gets two frames, "shown 1x1"
      // and "shown 1280x720".
      if (width != shownWidth || height != shownHeight) {
        shownWidth = width;
        shownHeight = height;
        buffer = PatternBuffer(client.shm.get(), shownWidth, shownHeight);
        wl_surface_attach(surface.get(), buffer.get(), 0, 0);
        wl_surface_damage_buffer(surface.get(), 0, 0, shownWidth, shownHeight);
        wl_surface_commit(surface.get());
        // Hands the frame to the connection before the line is printed; otherwise it would wait in
        // the client's queue until the next dispatch.
        wl_display_flush(display.get());
        std::cout << "shown " << shownWidth << "x" << shownHeight << std::endl;
      } else {
        // An acknowledgement takes effect with the next commit, so one is made even though the
        // attached buffer stays as it is.
        wl_surface_commit(surface.get());
      }
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "riddled_shown_pattern: " << error.what() << "\n";
    return 1;
  }
}
