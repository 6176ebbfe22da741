// Pictures drawn in software, and the canvases of the screen-sized ones.
#include "platform/pixels/SoftPicture.h"

#include <cstdlib>

#include "platform/PlatformError.h"
#include "platform/pixels/Blit.h"

namespace riddled::platform::pixels {

Canvas::Canvas(std::unique_ptr<KeptScreen> kept, int width, int height, PixelFormat format)
    : kept_(std::move(kept)) {
  view_ = {const_cast<std::uint8_t*>(kept_->Pixels().data()), width, height, kept_->Pitch(),
           format};
}

Canvas::Canvas(int width, int height, PixelFormat format) {
  const int pitch = width * BytesPerPixel(format);
  // Zeroed pages straight from the system: none is touched until it is drawn on.
  memory_ = std::calloc(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), 1);
  if (!memory_) {
    throw PlatformError("failed to keep the screen's picture", "out of memory");
  }
  view_ = {static_cast<std::uint8_t*>(memory_), width, height, pitch, format};
}

Canvas::~Canvas() { std::free(memory_); }

SoftPicture::SoftPicture(std::vector<std::uint32_t> argb, int argbWidth, int argbHeight, int width,
                         int height, std::uint64_t serial, bool logical)
    : argb_(std::move(argb)),
      argbWidth_(argbWidth),
      argbHeight_(argbHeight),
      width_(width),
      height_(height),
      serial_(serial),
      logical_(logical) {
  solidOrClear_ = true;
  for (const std::uint32_t pixel : argb_) {
    const std::uint32_t alpha = pixel >> 24;
    if (alpha != 0 && alpha != 255) {
      solidOrClear_ = false;
      break;
    }
  }
}

SoftPicture::SoftPicture(std::shared_ptr<Canvas> canvas, std::uint64_t serial)
    : canvas_(std::move(canvas)),
      width_(canvas_->View().width),
      height_(canvas_->View().height),
      serial_(serial) {}

SoftPicture::SoftPicture(const SoftPicture& parent, std::vector<DrawnLayer> over,
                         std::vector<Stamp> stamps, std::uint64_t serial)
    : width_(parent.width_),
      height_(parent.height_),
      serial_(serial),
      parent_(parent.serial_),
      over_(std::move(over)) {
  // The parent's own stamps go in first, so that the canvas shared holds the parent's pixels.
  parent.Pixels();
  canvas_ = parent.canvas_;
  for (const Stamp& stamp : stamps) {
    changed_.push_back(stamp.rect);
  }
  stamps_ = std::move(stamps);
}

const PixelView& SoftPicture::Pixels() const {
  if (!stamps_.empty()) {
    const PixelView& shared = canvas_->View();
    if (canvas_.use_count() > 1) {
      // Something else still shows the canvas's pixels: this picture's changes go into a copy.
      auto copy = std::make_shared<Canvas>(width_, height_, shared.format);
      CopyPixels(shared, {0, 0, width_, height_}, copy->View(), 0, 0);
      canvas_ = std::move(copy);
    }
    for (Stamp& stamp : stamps_) {
      CopyPixels(stamp.View(), {0, 0, stamp.rect.width, stamp.rect.height}, canvas_->View(),
                 stamp.rect.x, stamp.rect.y);
    }
    stamps_.clear();
  }
  return canvas_->View();
}

}  // namespace riddled::platform::pixels
