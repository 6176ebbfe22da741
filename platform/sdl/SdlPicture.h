// A picture of the SDL window: a texture, or for the start-up capture its pixels until a texture
// is needed, with what it was composed from so that a shot copies only what changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Picture.h"
#include "platform/PlatformError.h"
#include "platform/ScreenReader.h"
#include "platform/sdl/SdlHandles.h"

namespace riddled::platform::sdl {

// The texture of the last screen-sized picture released, kept for the next composed frame, with
// the serial of the pixels it still holds.
class SpareTexture {
 public:
  void Keep(TextureHandle texture, std::uint64_t serial);
  // Empty when there is none; serial is then 0.
  TextureHandle Take(std::uint64_t& serial);

 private:
  TextureHandle texture_;
  std::uint64_t serial_ = 0;
};

class SdlPicture : public Picture {
 public:
  // A picture in logical pixels has its texture at the size it is drawn (DrawnWidth).
  SdlPicture(TextureHandle texture, int width, int height, std::uint64_t serial,
             bool logical = false)
      : texture_(std::move(texture)),
        width_(width),
        height_(height),
        serial_(serial),
        logical_(logical) {
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture_.get(), &blend);
    opaque_ = blend == SDL_BLENDMODE_NONE;
  }
  // An opaque picture whose pixels are still in our own memory: the start-up capture, drawn into
  // the first frame straight from there. Its texture is made when first asked for.
  SdlPicture(SurfaceHandle surface, std::unique_ptr<KeptScreen> pixels, SDL_Renderer* renderer,
             std::uint64_t serial)
      : width_(surface->w),
        height_(surface->h),
        serial_(serial),
        opaque_(true),
        surface_(std::move(surface)),
        pixels_(std::move(pixels)),
        renderer_(renderer) {}
  // A screen-sized picture hands its texture back to the window when released, so that the next
  // composed picture is drawn into it instead of into a freshly allocated one.
  ~SdlPicture() override {
    if (std::shared_ptr<SpareTexture> spare = spare_.lock()) {
      spare->Keep(std::move(texture_), serial_);
    }
  }
  SdlPicture(const SdlPicture&) = delete;
  SdlPicture& operator=(const SdlPicture&) = delete;

  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  bool Logical() const override { return logical_; }
  SDL_Texture* Texture() const {
    if (!texture_ && surface_) {
      MakeTexture();
    }
    return texture_.get();
  }
  // The pixels not yet in a texture, if they are not.
  SDL_Surface* PendingSurface() const { return texture_ ? nullptr : surface_.get(); }
  bool Opaque() const { return opaque_; }
  std::uint64_t Serial() const { return serial_; }

  // What it was composed from: the picture with this serial, different only inside `changed`.
  void SetOrigin(std::uint64_t parent, std::vector<SDL_Rect> changed) {
    parent_ = parent;
    changed_ = std::move(changed);
  }
  std::uint64_t Parent() const { return parent_; }
  const std::vector<SDL_Rect>& Changed() const { return changed_; }

  void ReturnTextureTo(const std::shared_ptr<SpareTexture>& spare) { spare_ = spare; }

 private:
  // A render target, so that once released it can take a composed frame.
  void MakeTexture() const {
    TextureHandle texture(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_TARGET, width_, height_));
    if (!texture || SDL_UpdateTexture(texture.get(), nullptr, surface_->pixels, surface_->pitch)) {
      throw PlatformError("failed to keep the screen's picture", SDL_GetError());
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
    texture_ = std::move(texture);
    surface_.reset();
    pixels_.reset();
  }

  mutable TextureHandle texture_;
  int width_;
  int height_;
  // Which pixels these are: a serial is never reused within a window.
  std::uint64_t serial_;
  std::uint64_t parent_ = 0;
  std::vector<SDL_Rect> changed_;
  std::weak_ptr<SpareTexture> spare_;
  bool opaque_ = false;
  bool logical_ = false;
  mutable SurfaceHandle surface_;
  mutable std::unique_ptr<KeptScreen> pixels_;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace riddled::platform::sdl
