// The window's frames through a streaming texture of an accelerated SDL renderer.
#include <optional>

#include "platform/PlatformError.h"
#include "platform/sdl/FrameOutput.h"
#include "platform/sdl/SdlHandles.h"

namespace riddled::platform::sdl {

namespace {

[[noreturn]] void Fail(const char* what) { throw PlatformError(what, SDL_GetError()); }

class RendererOutput : public FrameOutput {
 public:
  RendererOutput(SDL_Window* window, std::optional<SDL_Point> size) {
    renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
    if (!renderer_) {
      Fail("failed to create the renderer");
    }
    if (size) {
      width_ = size->x;
      height_ = size->y;
    } else if (SDL_GetRendererOutputSize(renderer_.get(), &width_, &height_) != 0) {
      Fail("failed to find the window's size in pixels");
    }
    // The texture keeps what was drawn into it, so that only changed rectangles are drawn again.
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, width_, height_));
    if (!texture_) {
      Fail("failed to make room for the window's picture");
    }
  }

  void Send(std::span<const SDL_Rect> rects, const DrawFrame& draw) override {
    for (const SDL_Rect& rect : rects) {
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_.get(), &rect, &pixels, &pitch) != 0) {
        Fail("failed to draw the window");
      }
      const std::unique_ptr<SDL_Texture, decltype(&SDL_UnlockTexture)> locked(texture_.get(),
                                                                              &SDL_UnlockTexture);
      SurfaceHandle target(SDL_CreateRGBSurfaceWithFormatFrom(pixels, rect.w, rect.h, 32, pitch,
                                                              SDL_PIXELFORMAT_RGB888));
      if (!target) {
        Fail("failed to draw the window");
      }
      draw(target.get(), {rect.x, rect.y});
    }
    // Over the whole window: pixel for pixel when the frame is the window's own size.
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
  }

  SDL_Point PixelSize() const override { return {width_, height_}; }
  Uint32 Format() const override { return SDL_PIXELFORMAT_RGB888; }

 private:
  int width_ = 0;
  int height_ = 0;
  RendererHandle renderer_;
  // After the renderer, so that it goes first.
  TextureHandle texture_;
};

}  // namespace

std::unique_ptr<FrameOutput> CreateRendererOutput(SDL_Window* window,
                                                  std::optional<SDL_Point> size) {
  return std::make_unique<RendererOutput>(window, size);
}

}  // namespace riddled::platform::sdl
