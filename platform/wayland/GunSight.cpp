// The gun sight's cursor surface.
#include "platform/wayland/GunSight.h"

#include <viewporter-client.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>

#include "platform/formats/EnlargeIcon.h"
#include "platform/formats/IconFile.h"

namespace riddled::platform::wayland {

GunSight::GunSight(WaylandConnection& connection, std::span<const std::uint8_t> ico, float scale)
    : scale_(scale) {
  // Decoded at its original size only for the dimensions, which serve as the surface size and for
  // the hot spot.
  const formats::PixelBuffer logical = formats::DecodeIcon(ico);
  // Without a viewport the surface's scale is a whole one: the picture is made at it, and the
  // compositor brings it to the output's.
  const bool viewport = connection.Viewporter() != nullptr;
  // The small allowance stops a scale a hair above a whole number from being rounded up: 1.0005
  // gives 1, while 1.5 gives 2. The result is never below 1.
  const int bufferScale = std::max(1, static_cast<int>(std::ceil(scale - 1e-3f)));
  const formats::PixelBuffer pixels = formats::DecodeIcon(
      formats::EnlargeIcon(ico, viewport ? scale : static_cast<float>(bufferScale)));
  buffer_ = std::make_unique<ShmBuffer>(connection.Shm(), pixels.width, pixels.height, true);
  // The compositor takes premultiplied alpha; the icon's pixels are opaque or clear.
  std::span<std::uint32_t> to = buffer_->Pixels();
  std::transform(pixels.pixels.begin(), pixels.pixels.end(), to.begin(), [](std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    if (alpha == 0xff) return pixel;
    if (alpha == 0) return 0u;
    std::uint32_t out = alpha << 24;
    for (const int shift : {0, 8, 16}) {
      // Each channel is multiplied by alpha with rounding: 200 at alpha 128 becomes (25600 + 127)
      // / 255 = 100.
      out |= ((((pixel >> shift) & 0xff) * alpha + 127) / 255) << shift;
    }
    return out;
  });
  surface_.reset(wl_compositor_create_surface(connection.Compositor()));
  if (viewport) {
    viewport_.reset(wp_viewporter_get_viewport(connection.Viewporter(), surface_.get()));
    // The surface measures the icon's logical size whatever the buffer holds, so the hot spot is
    // half of that size.
    wp_viewport_set_destination(viewport_.get(), logical.width, logical.height);
    hotX_ = logical.width / 2;
    hotY_ = logical.height / 2;
  } else {
    wl_surface_set_buffer_scale(surface_.get(), bufferScale);
    // The hot spot is in surface units, not buffer pixels: a 64-pixel buffer at scale 2 is 32
    // units wide, with its centre at 16.
    hotX_ = pixels.width / bufferScale / 2;
    hotY_ = pixels.height / bufferScale / 2;
  }
  wl_surface_attach(surface_.get(), buffer_->Buffer(), 0, 0);
  // Surfaces of older versions lack the request that counts damage in buffer pixels; the older one
  // counts in surface units, hence the logical size.
  if (wl_surface_get_version(surface_.get()) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(surface_.get(), 0, 0, pixels.width, pixels.height);
  } else {
    wl_surface_damage(surface_.get(), 0, 0, logical.width, logical.height);
  }
  // The scale or viewport size, the buffer and the damage are all pending state that takes effect
  // together at this commit.
  wl_surface_commit(surface_.get());
}

GunSight::~GunSight() {
  // The viewport goes before the surface it belongs to. Left to the members' reverse order,
  // buffer_ would go first, while the surface still had it attached.
  viewport_.reset();
  surface_.reset();
}

void GunSight::SetOn(wl_pointer* pointer, std::uint32_t serial) const {
  wl_pointer_set_cursor(pointer, serial, surface_.get(), hotX_, hotY_);
}

}  // namespace riddled::platform::wayland
