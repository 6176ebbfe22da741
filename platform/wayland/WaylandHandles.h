// Owning handles for the Wayland objects the back end makes: each destroyed by its own request.
#pragma once

#include <memory>

// Gives each Wayland and xkbcommon object a single owner, through one deleter type shared by all
// the handles. The types are only declared here, which is enough to hold and pass pointers, so
// users of the handles need not include the protocol headers. A further type needs its
// declaration, an overload in the deleter and that overload's definition in the source file.
struct wl_buffer;
struct wl_compositor;
struct wl_seat;
struct wl_shm;
struct wl_shm_pool;
struct xdg_wm_base;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct zxdg_output_manager_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_screencopy_frame_v1;
struct wl_callback;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_output_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace riddled::platform::wayland {

// The structs are unrelated, so a pointer matches its own overload or none: a handle to a type not
// listed fails to compile where it would be destroyed.
struct WaylandDeleter {
  void operator()(wl_display* display) const;
  void operator()(wl_registry* registry) const;
  void operator()(wl_callback* callback) const;
  void operator()(wl_output* output) const;
  void operator()(wl_surface* surface) const;
  void operator()(wl_buffer* buffer) const;
  void operator()(wl_pointer* pointer) const;
  void operator()(wl_keyboard* keyboard) const;
  void operator()(xdg_surface* surface) const;
  void operator()(xdg_toplevel* toplevel) const;
  void operator()(zxdg_output_v1* output) const;
  void operator()(wp_fractional_scale_v1* scale) const;
  void operator()(wp_viewport* viewport) const;
  void operator()(wl_compositor* compositor) const;
  void operator()(wl_shm* shm) const;
  void operator()(wl_shm_pool* pool) const;
  void operator()(wl_seat* seat) const;
  void operator()(xdg_wm_base* base) const;
  void operator()(wp_viewporter* viewporter) const;
  void operator()(wp_fractional_scale_manager_v1* manager) const;
  void operator()(zxdg_output_manager_v1* manager) const;
  void operator()(zwlr_screencopy_manager_v1* manager) const;
  void operator()(zwlr_screencopy_frame_v1* frame) const;
  void operator()(xkb_context* context) const;
  void operator()(xkb_keymap* keymap) const;
  void operator()(xkb_state* state) const;
};

// Move-only, and the deleter is not called for null. Handles held as members go in reverse order
// of declaration, so one that must outlive others is declared before them.
template <typename T>
using WaylandHandle = std::unique_ptr<T, WaylandDeleter>;

}  // namespace riddled::platform::wayland
