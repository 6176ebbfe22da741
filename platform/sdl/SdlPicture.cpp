// Pictures of the SDL window, and the canvases of the screen-sized ones.
#include "platform/sdl/SdlPicture.h"

#include "platform/PlatformError.h"

namespace riddled::platform::sdl {

namespace {

[[noreturn]] void Fail(const char* what) { throw PlatformError(what, SDL_GetError()); }

// `place` is taken by value because SDL_BlitSurface writes the clipped rectangle back into it; a
// caller's stamp rectangle stays as it was.
void Blit(SDL_Surface* from, SDL_Surface* to, SDL_Rect place) {
  if (SDL_BlitSurface(from, nullptr, to, &place) != 0) {
    Fail("failed to draw a picture");
  }
}

// The surface borrows `pixels` without copying them, so the memory must outlive it. Canvas
// declares its surface last, which destroys it before the memory beneath.
SurfaceHandle SurfaceOver(const std::uint8_t* pixels, int width, int height, int pitch,
                          Uint32 format) {
  SurfaceHandle surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels), width,
                                                           height, 32, pitch, format));
  if (!surface) {
    Fail("failed to keep the screen's picture");
  }
  // SDL turns blending on for a format with alpha bits, such as ARGB2101010. Left on, the unused
  // alpha bits would decide how much of each pixel a blit copies.
  SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
  return surface;
}

}  // namespace

std::shared_ptr<Canvas> CanvasOver(std::unique_ptr<KeptScreen> kept, int width, int height,
                                   Uint32 format) {
  auto canvas = std::make_shared<Canvas>();
  canvas->surface = SurfaceOver(kept->Pixels().data(), width, height, kept->Pitch(), format);
  // Moving the pointer leaves the KeptScreen object where it is, so the surface made from its
  // pixels stays valid.
  canvas->kept = std::move(kept);
  return canvas;
}

std::shared_ptr<Canvas> NewCanvas(int width, int height, Uint32 format) {
  const int pitch = width * 4;
  auto canvas = std::make_shared<Canvas>();
  // The array form of make_unique zeroes the memory, which makes the canvas black.
  canvas->memory = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(pitch) *
                                                    static_cast<std::size_t>(height));
  canvas->surface = SurfaceOver(canvas->memory.get(), width, height, pitch, format);
  return canvas;
}

SdlPicture::SdlPicture(SurfaceHandle surface, int width, int height, std::uint64_t serial,
                       bool logical)
    : surface_(std::move(surface)),
      width_(width),
      height_(height),
      serial_(serial),
      logical_(logical) {
  // Holds until a pixel disproves it: alpha 0x00 and 0xff pass, while 0x80 ends the scan of both
  // loops.
  solidOrClear_ = true;
  const SDL_Surface& pixels = *surface_;
  for (int y = 0; solidOrClear_ && y < pixels.h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(pixels.pixels) +
                                               static_cast<std::ptrdiff_t>(y) * pixels.pitch);
    for (int x = 0; x < pixels.w; ++x) {
      const std::uint32_t alpha = row[x] & pixels.format->Amask;
      if (alpha != 0 && alpha != pixels.format->Amask) {
        solidOrClear_ = false;
        break;
      }
    }
  }
}

// The size is read through `canvas_`, not the moved-from parameter; this works because `canvas_`
// is declared before `width_` and `height_`.
SdlPicture::SdlPicture(std::shared_ptr<Canvas> canvas, std::uint64_t serial)
    : canvas_(std::move(canvas)),
      width_(canvas_->surface->w),
      height_(canvas_->surface->h),
      serial_(serial) {}

SdlPicture::SdlPicture(const SdlPicture& parent, std::vector<DrawnLayer> over,
                       std::vector<Stamp> stamps, std::uint64_t serial)
    : width_(parent.width_),
      height_(parent.height_),
      serial_(serial),
      parent_(parent.serial_),
      over_(std::move(over)) {
  // The parent's own stamps go in first, so that the canvas shared holds the parent's pixels.
  parent.Surface();
  // From here the canvas has at least two owners, so Surface() copies it for as long as the parent
  // lives.
  canvas_ = parent.canvas_;
  // The rectangles are kept apart from the stamps, since Surface() empties `stamps_` while
  // Changed() must still answer afterwards.
  for (const Stamp& stamp : stamps) {
    changed_.push_back(stamp.rect);
  }
  stamps_ = std::move(stamps);
}

SDL_Surface* SdlPicture::Surface() const {
  if (!canvas_) {
    return surface_.get();
  }
  if (!stamps_.empty()) {
    if (canvas_.use_count() > 1) {
      // Something else still shows the canvas's pixels: this picture's changes go into a copy.
      std::shared_ptr<Canvas> copy = NewCanvas(width_, height_, canvas_->surface->format->format);
      Blit(canvas_->surface.get(), copy->surface.get(), {0, 0, width_, height_});
      canvas_ = std::move(copy);
    }
    for (const Stamp& stamp : stamps_) {
      Blit(stamp.pixels.get(), canvas_->surface.get(), stamp.rect);
    }
    // Clearing frees the stamps' pixels and makes later calls return the canvas at once. If a blit
    // throws first, the stamps remain and the next call draws them all again.
    stamps_.clear();
  }
  return canvas_->surface.get();
}

}  // namespace riddled::platform::sdl
