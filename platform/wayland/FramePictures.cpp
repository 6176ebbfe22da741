// Drawing frames in our own memory.
#include "platform/wayland/FramePictures.h"

#include <algorithm>

namespace riddled::platform::wayland {

namespace {

// Straight alpha over an opaque pixel, each channel rounded.
std::uint32_t Blend(std::uint32_t over, std::uint32_t under) {
  const std::uint32_t alpha = over >> 24;
  if (alpha == 0xff) return over | 0xff000000u;
  if (alpha == 0) return under;
  std::uint32_t out = 0xff000000u;
  for (const int shift : {0, 8, 16}) {
    const std::uint32_t top = (over >> shift) & 0xff;
    const std::uint32_t bottom = (under >> shift) & 0xff;
    // Adding 127 before dividing by 255 rounds to the nearest value. For top 200, alpha 128 and
    // bottom 100: (25600 + 12700 + 127) / 255 = 150.
    const std::uint32_t mixed = (top * alpha + bottom * (255 - alpha) + 127) / 255;
    out |= mixed << shift;
  }
  return out;
}

}  // namespace

FramePicture::FramePicture(int width, int height, std::vector<std::uint32_t> pixels, bool opaque,
                           std::uint64_t serial)
    : width_(width), height_(height), pixels_(std::move(pixels)), opaque_(opaque), serial_(serial) {}

// A picture made this way is never opaque, so DrawFrame blends it pixel by pixel. The vector holds
// width × height pixels; the logical size changes only what WidthPixels and HeightPixels report.
FramePicture::FramePicture(int width, int height, std::vector<std::uint32_t> pixels,
                           int logicalWidth, int logicalHeight, std::uint64_t serial)
    : width_(width),
      height_(height),
      logicalWidth_(logicalWidth),
      logicalHeight_(logicalHeight),
      pixels_(std::move(pixels)),
      opaque_(false),
      logical_(true),
      serial_(serial) {}

bool CoveredByBottom(const Frame& frame, float scale, int width, int height) {
  if (frame.empty()) {
    return false;
  }
  const Layer& bottom = frame.front();
  // The cast is unchecked: each layer's picture in a frame drawn here must be a FramePicture.
  return static_cast<const FramePicture*>(bottom.picture)->Opaque() &&
         bottom.Shown(scale) == Rect{0, 0, width, height};
}

void DrawFrame(const Frame& frame, float scale, const Rect& area, std::span<std::uint32_t> target,
               int pitch, PixelPoint origin) {
  if (area.Empty()) {
    return;
  }
  // Turns a frame pixel into its place in the target. With origin (100, 50), frame pixel (102, 51)
  // lies at index pitch + 2. The pitch counts 32-bit words, not bytes.
  const auto at = [&](int x, int y) {
    return target.data() + static_cast<std::ptrdiff_t>(y - origin.y) * pitch + (x - origin.x);
  };
  // The black ground shows only where the bottom picture leaves gaps.
  const Layer* bottom = frame.empty() ? nullptr : &frame.front();
  // Only the bottom layer is tested, and only against this area, so a picture smaller than the
  // frame can still spare the fill.
  const bool covered = bottom && static_cast<const FramePicture*>(bottom->picture)->Opaque() &&
                       Intersection(area, bottom->Shown(scale)) == area;
  if (!covered) {
    for (int y = area.y; y < area.y + area.height; ++y) {
      std::fill_n(at(area.x, y), area.width, 0u);
    }
  }
  // Layers go from bottom to top, since Blend reads what the layers below have already left in the
  // target.
  for (const Layer& layer : frame) {
    const auto& picture = *static_cast<const FramePicture*>(layer.picture);
    const Rect drawn = Intersection(layer.Shown(scale), area);
    if (drawn.Empty()) {
      continue;
    }
    for (int y = drawn.y; y < drawn.y + drawn.height; ++y) {
      // Nothing is resampled: one stored pixel serves one frame pixel, so the rectangle from Shown
      // must start at the layer's x and y and fit within the stored pixels. A layer at x = -10
      // clipped to an area starting at 0 is read from column 10.
      const std::uint32_t* from = picture.Row(y - layer.y) + (drawn.x - layer.x);
      std::uint32_t* to = at(drawn.x, y);
      if (picture.Opaque()) {
        std::copy_n(from, drawn.width, to);
      } else {
        for (int x = 0; x < drawn.width; ++x) {
          to[x] = Blend(from[x], to[x]);
        }
      }
    }
  }
}

}  // namespace riddled::platform::wayland
