// The Wayland window's pictures in our own memory and the drawing of a frame from them.
// A minimal stand-in, to be replaced by the shared software pictures library (platform/pixels)
// once it lands: it blends only what this window draws (opaque screen pictures, icons and text
// whose pixels are fully opaque or fully clear, or partly clear ones blended by alpha).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Frame.h"
#include "platform/Monitors.h"
#include "platform/Picture.h"
#include "platform/Rect.h"

namespace riddled::platform::wayland {

class FramePicture : public Picture {
 public:
  // `pixels` are 32-bit words, blue in the lowest byte, width × height of them as drawn: XRGB
  // for an opaque picture, straight-alpha ARGB otherwise. A picture in logical pixels counts
  // `logicalWidth` × `logicalHeight` of its own while its pixels are at the display's scale.
  FramePicture(int width, int height, std::vector<std::uint32_t> pixels, bool opaque,
               std::uint64_t serial);
  FramePicture(int width, int height, std::vector<std::uint32_t> pixels, int logicalWidth,
               int logicalHeight, std::uint64_t serial);

  int WidthPixels() const override { return logical_ ? logicalWidth_ : width_; }
  int HeightPixels() const override { return logical_ ? logicalHeight_ : height_; }
  bool Logical() const override { return logical_; }

  int PixelWidth() const { return width_; }
  int PixelHeight() const { return height_; }
  const std::uint32_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  std::vector<std::uint32_t>& Pixels() { return pixels_; }
  bool Opaque() const { return opaque_; }
  std::uint64_t Serial() const { return serial_; }

  // A picture composed from another: the one with serial Parent(), differing only inside
  // Changed().
  std::uint64_t Parent() const { return parent_; }
  const std::vector<Rect>& Changed() const { return changed_; }
  void ComposedFrom(std::uint64_t parent, std::vector<Rect> changed) {
    parent_ = parent;
    changed_ = std::move(changed);
  }

 private:
  int width_;
  int height_;
  int logicalWidth_ = 0;
  int logicalHeight_ = 0;
  std::vector<std::uint32_t> pixels_;
  bool opaque_;
  bool logical_ = false;
  std::uint64_t serial_;
  std::uint64_t parent_ = 0;
  std::vector<Rect> changed_;
};

// Whether the frame's bottom layer is an opaque picture over the whole frame of this size.
bool CoveredByBottom(const Frame& frame, float scale, int width, int height);

// Draws the frame's pixels inside `area` (in the frame's pixels) into `target`, rows `pitch`
// pixels apart, whose pixel (0, 0) is the frame's pixel `origin`. Black where no picture is.
void DrawFrame(const Frame& frame, float scale, const Rect& area, std::span<std::uint32_t> target,
               int pitch, PixelPoint origin);

}  // namespace riddled::platform::wayland
