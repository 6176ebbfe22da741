// The pointer's picture as a cursor surface of our own, at one output's scale.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHandles.h"

namespace riddled::platform::wayland {

class GunSight {
 public:
  // The pointer's .ico enlarged by whole pixels to `scale` (its pixels taken as logical ones),
  // in a surface with its hot spot at the picture's centre. Throws PlatformError.
  GunSight(WaylandConnection& connection, std::span<const std::uint8_t> ico, float scale);
  ~GunSight();
  GunSight(const GunSight&) = delete;
  GunSight& operator=(const GunSight&) = delete;

  float Scale() const { return scale_; }
  // Sets it as the pointer's picture, with the serial of the pointer's entry.
  void SetOn(wl_pointer* pointer, std::uint32_t serial) const;

 private:
  float scale_;
  int hotX_ = 0;
  int hotY_ = 0;
  WaylandHandle<wl_surface> surface_;
  WaylandHandle<wp_viewport> viewport_;
  std::unique_ptr<ShmBuffer> buffer_;
};

}  // namespace riddled::platform::wayland
