// The destroy requests behind WaylandHandle.
#include "platform/wayland/WaylandHandles.h"

#include <fractional-scale-v1-client.h>
#include <viewporter-client.h>
#include <wayland-client.h>
#include <wlr-screencopy-unstable-v1-client.h>
#include <xdg-output-unstable-v1-client.h>
#include <xdg-shell-client.h>
#include <xkbcommon/xkbcommon.h>

namespace riddled::platform::wayland {

// Ends each kind of object with the library call that its pointer type selects, so that resetting
// a WaylandHandle or letting it go out of scope is all the cleanup its user writes. Outputs,
// pointers, keyboards and seats also choose by version between a release request and freeing the
// local proxy. Nothing here orders the teardown: that rests with the handles' owners, who must let
// the display go last, since the other Wayland proxies need its connection.
void WaylandDeleter::operator()(wl_display* display) const { wl_display_disconnect(display); }
void WaylandDeleter::operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
void WaylandDeleter::operator()(wl_callback* callback) const { wl_callback_destroy(callback); }
// Release is sent only where the bound version has it: an unknown request is a protocol error,
// which ends the whole connection.
void WaylandDeleter::operator()(wl_output* output) const {
  if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output);
  } else {
    // Frees the client's proxy without telling the compositor, which keeps its side until the
    // connection closes.
    wl_output_destroy(output);
  }
}
void WaylandDeleter::operator()(wl_surface* surface) const { wl_surface_destroy(surface); }
void WaylandDeleter::operator()(wl_buffer* buffer) const { wl_buffer_destroy(buffer); }
// A pointer takes its version from the seat it came from, so a seat bound at 2 gives one that is
// only destroyed.
void WaylandDeleter::operator()(wl_pointer* pointer) const {
  if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
    wl_pointer_release(pointer);
  } else {
    wl_pointer_destroy(pointer);
  }
}
void WaylandDeleter::operator()(wl_keyboard* keyboard) const {
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
}
// xdg-shell wants the toplevel destroyed before its xdg_surface, and that before the xdg_wm_base
// it came from.
void WaylandDeleter::operator()(xdg_surface* surface) const { xdg_surface_destroy(surface); }
void WaylandDeleter::operator()(xdg_toplevel* toplevel) const { xdg_toplevel_destroy(toplevel); }
void WaylandDeleter::operator()(zxdg_output_v1* output) const { zxdg_output_v1_destroy(output); }
void WaylandDeleter::operator()(wp_fractional_scale_v1* scale) const {
  wp_fractional_scale_v1_destroy(scale);
}
void WaylandDeleter::operator()(wp_viewport* viewport) const { wp_viewport_destroy(viewport); }
void WaylandDeleter::operator()(wl_compositor* compositor) const {
  wl_compositor_destroy(compositor);
}
void WaylandDeleter::operator()(wl_shm* shm) const { wl_shm_destroy(shm); }
// Buffers already made from the pool stay valid, as the compositor keeps the memory until they are
// gone too.
void WaylandDeleter::operator()(wl_shm_pool* pool) const { wl_shm_pool_destroy(pool); }
void WaylandDeleter::operator()(wl_seat* seat) const {
  if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(seat);
  } else {
    wl_seat_destroy(seat);
  }
}
void WaylandDeleter::operator()(xdg_wm_base* base) const { xdg_wm_base_destroy(base); }
void WaylandDeleter::operator()(wp_viewporter* viewporter) const {
  wp_viewporter_destroy(viewporter);
}
void WaylandDeleter::operator()(wp_fractional_scale_manager_v1* manager) const {
  wp_fractional_scale_manager_v1_destroy(manager);
}
void WaylandDeleter::operator()(zxdg_output_manager_v1* manager) const {
  zxdg_output_manager_v1_destroy(manager);
}
void WaylandDeleter::operator()(zwlr_screencopy_manager_v1* manager) const {
  zwlr_screencopy_manager_v1_destroy(manager);
}
void WaylandDeleter::operator()(zwlr_screencopy_frame_v1* frame) const {
  zwlr_screencopy_frame_v1_destroy(frame);
}
// The xkb objects are counted, not destroyed outright: a keymap holds its context and a state its
// keymap, so these three may be dropped in any order.
void WaylandDeleter::operator()(xkb_context* context) const { xkb_context_unref(context); }
void WaylandDeleter::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
void WaylandDeleter::operator()(xkb_state* state) const { xkb_state_unref(state); }

}  // namespace riddled::platform::wayland
