// One frame buffer shared with the compositor: 32-bit XRGB pixels in a memfd, no file anywhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Rect.h"
#include "platform/wayland/WaylandHandles.h"

namespace riddled::platform::wayland {

class ShmBuffer {
 public:
  // Opaque XRGB pixels, or with `alpha`, premultiplied ARGB ones. Throws PlatformError ("failed
  // to create the window's picture: ...").
  ShmBuffer(wl_shm* shm, int width, int height, bool alpha = false);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_.get(); }
  std::span<std::uint32_t> Pixels() const { return {pixels_, pixelCount_}; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Whether the compositor may still read it: from its commit until the compositor releases it.
  bool Busy() const { return busy_; }
  void Committed() { busy_ = true; }
  void Released() { busy_ = false; }

  // What it lacks of the window's present picture: the rectangles drawn into the other buffers
  // since it was last drawn into. All of it at first.
  std::vector<Rect>& Stale() { return stale_; }

 private:
  int width_;
  int height_;
  std::uint32_t* pixels_ = nullptr;
  std::size_t pixelCount_ = 0;
  WaylandHandle<wl_buffer> buffer_;
  bool busy_ = false;
  std::vector<Rect> stale_;
};

}  // namespace riddled::platform::wayland
