// The seat's pointer and keyboard: their events turned into the program's, and the pointer's
// picture set on each window it enters.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Event.h"
#include "platform/wayland/Keyboard.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHandles.h"

namespace riddled::platform::wayland {

struct SeatHandlers {
  // A press on `surface` at (x, y) of it, in its logical pixels.
  std::function<void(wl_surface* surface, double x, double y, MouseButton button, Modifiers held)>
      pressed;
  std::function<void(const Event& key)> keyDown;
  // The pointer entered `surface`: the pointer's picture is to be set with this serial.
  std::function<void(wl_pointer* pointer, wl_surface* surface, std::uint32_t serial)> entered;
};

class WaylandSeat {
 public:
  WaylandSeat(WaylandConnection& connection, SeatHandlers handlers);
  ~WaylandSeat();
  WaylandSeat(const WaylandSeat&) = delete;
  WaylandSeat& operator=(const WaylandSeat&) = delete;

  // Called by the listeners.
  void Capabilities(std::uint32_t capabilities);
  void PointerEntered(std::uint32_t serial, wl_surface* surface, double x, double y);
  void PointerLeft(wl_surface* surface);
  void PointerMoved(double x, double y);
  void Button(std::uint32_t button, std::uint32_t state);
  Keyboard& Keys() { return keys_; }
  void Key(std::uint32_t key, std::uint32_t state);

 private:
  WaylandConnection& connection_;
  SeatHandlers handlers_;
  Keyboard keys_;
  WaylandHandle<wl_pointer> pointer_;
  WaylandHandle<wl_keyboard> keyboard_;
  wl_surface* over_ = nullptr;
  double x_ = 0;
  double y_ = 0;
};

}  // namespace riddled::platform::wayland
