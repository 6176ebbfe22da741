// The seat's listeners: they only translate what the compositor says.
#include "platform/wayland/WaylandSeat.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

namespace riddled::platform::wayland {

namespace {

WaylandSeat& SeatOf(void* data) { return *static_cast<WaylandSeat*>(data); }

void pointer_handle_enter(void* data, wl_pointer* /*pointer*/, std::uint32_t serial,
                          wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  SeatOf(data).PointerEntered(serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void pointer_handle_leave(void* data, wl_pointer* /*pointer*/, std::uint32_t /*serial*/,
                          wl_surface* surface) {
  SeatOf(data).PointerLeft(surface);
}
void pointer_handle_motion(void* data, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                           wl_fixed_t x, wl_fixed_t y) {
  SeatOf(data).PointerMoved(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void pointer_handle_button(void* data, wl_pointer* /*pointer*/, std::uint32_t /*serial*/,
                           std::uint32_t /*time*/, std::uint32_t button, std::uint32_t state) {
  SeatOf(data).Button(button, state);
}
void pointer_handle_axis(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                         std::uint32_t /*axis*/, wl_fixed_t /*value*/) {}
void pointer_handle_frame(void* /*data*/, wl_pointer* /*pointer*/) {}
void pointer_handle_axis_source(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*source*/) {
}
void pointer_handle_axis_stop(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                              std::uint32_t /*axis*/) {}
void pointer_handle_axis_discrete(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*axis*/,
                                  std::int32_t /*discrete*/) {}
// Member by member: newer libwayland adds events for later versions of the seat than the one
// bound (5), which the compositor never sends and are left empty.
wl_pointer_listener PointerListener() {
  wl_pointer_listener listener{};
  listener.enter = pointer_handle_enter;
  listener.leave = pointer_handle_leave;
  listener.motion = pointer_handle_motion;
  listener.button = pointer_handle_button;
  listener.axis = pointer_handle_axis;
  listener.frame = pointer_handle_frame;
  listener.axis_source = pointer_handle_axis_source;
  listener.axis_stop = pointer_handle_axis_stop;
  listener.axis_discrete = pointer_handle_axis_discrete;
  return listener;
}
const wl_pointer_listener kPointerListener = PointerListener();

void keyboard_handle_keymap(void* data, wl_keyboard* /*keyboard*/, std::uint32_t format,
                            std::int32_t fd, std::uint32_t size) {
  SeatOf(data).Keys().TakeKeymap(format, fd, size);
}
void keyboard_handle_enter(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                           wl_surface* /*surface*/, wl_array* keys) {
  // The keys already down as the window gets the keyboard. A virtual keyboard that appears with
  // its key pressed (an on-screen keyboard, wtype) gives the seat its keyboard only with that
  // press, which then reaches the window this way alone.
  const auto* key = static_cast<const std::uint32_t*>(keys->data);
  for (std::size_t index = 0; index < keys->size / sizeof(std::uint32_t); ++index) {
    SeatOf(data).Key(key[index], WL_KEYBOARD_KEY_STATE_PRESSED);
  }
}
void keyboard_handle_leave(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                           wl_surface* /*surface*/) {}
void keyboard_handle_key(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                         std::uint32_t /*time*/, std::uint32_t key, std::uint32_t state) {
  SeatOf(data).Key(key, state);
}
void keyboard_handle_modifiers(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                               std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                               std::uint32_t group) {
  SeatOf(data).Keys().SetModifiers(depressed, latched, locked, group);
}
void keyboard_handle_repeat_info(void* /*data*/, wl_keyboard* /*keyboard*/, std::int32_t /*rate*/,
                                 std::int32_t /*delay*/) {}
const wl_keyboard_listener kKeyboardListener{
    keyboard_handle_keymap, keyboard_handle_enter,     keyboard_handle_leave,
    keyboard_handle_key,    keyboard_handle_modifiers, keyboard_handle_repeat_info};

MouseButton ButtonOf(std::uint32_t button) {
  switch (button) {
    case BTN_LEFT:
      return MouseButton::Left;
    case BTN_RIGHT:
      return MouseButton::Right;
    case BTN_MIDDLE:
      return MouseButton::Middle;
    default:
      return MouseButton::Other;
  }
}

}  // namespace

WaylandSeat::WaylandSeat(WaylandConnection& connection, SeatHandlers handlers)
    : connection_(connection), handlers_(std::move(handlers)) {
  connection_.OnSeatCapabilities(
      [this](std::uint32_t capabilities) { Capabilities(capabilities); });
}

WaylandSeat::~WaylandSeat() { connection_.OnSeatCapabilities(nullptr); }

void WaylandSeat::Capabilities(std::uint32_t capabilities) {
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (pointer && !pointer_) {
    pointer_.reset(wl_seat_get_pointer(connection_.Seat()));
    wl_pointer_add_listener(pointer_.get(), &kPointerListener, this);
  } else if (!pointer && pointer_) {
    pointer_.reset();
    over_ = nullptr;
  }
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (keyboard && !keyboard_) {
    keyboard_.reset(wl_seat_get_keyboard(connection_.Seat()));
    wl_keyboard_add_listener(keyboard_.get(), &kKeyboardListener, this);
  } else if (!keyboard && keyboard_) {
    keyboard_.reset();
  }
}

void WaylandSeat::PointerEntered(std::uint32_t serial, wl_surface* surface, double x, double y) {
  over_ = surface;
  x_ = x;
  y_ = y;
  if (handlers_.entered && surface) {
    handlers_.entered(pointer_.get(), surface, serial);
  }
}

void WaylandSeat::PointerLeft(wl_surface* surface) {
  if (over_ == surface) {
    over_ = nullptr;
  }
}

void WaylandSeat::PointerMoved(double x, double y) {
  x_ = x;
  y_ = y;
}

void WaylandSeat::Button(std::uint32_t button, std::uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_PRESSED && over_ && handlers_.pressed) {
    handlers_.pressed(over_, x_, y_, ButtonOf(button), keys_.Held());
  }
}

void WaylandSeat::Key(std::uint32_t key, std::uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED && handlers_.keyDown) {
    handlers_.keyDown(keys_.KeyDown(key));
  }
}

}  // namespace riddled::platform::wayland
