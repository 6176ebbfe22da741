// The window's frames put through MIT-SHM, band by band.
#include "platform/PlatformError.h"
#include "platform/sdl/FrameOutput.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/x11/X11WindowOutput.h"

namespace riddled::platform::sdl {

namespace {

class X11FrameOutput : public FrameOutput {
 public:
  explicit X11FrameOutput(SDL_Window* window) : output_(window) {}

  void Send(std::span<const SDL_Rect> rects, const DrawFrame& draw) override {
    for (const SDL_Rect& rect : rects) {
      output_.Send({rect.x, rect.y, rect.w, rect.h},
                   [&](std::uint8_t* pixels, int pitch, const x11::ScreenRect& band) {
                     SurfaceHandle target(SDL_CreateRGBSurfaceWithFormatFrom(
                         pixels, band.width, band.height, 32, pitch, SDL_PIXELFORMAT_RGB888));
                     if (!target) {
                       throw PlatformError("failed to show the window", SDL_GetError());
                     }
                     draw(target.get(), {band.x, band.y});
                   });
    }
    output_.Flush();
  }

  void Adopt(x11::ShmConnectionHandle connection) override { output_.Adopt(std::move(connection)); }

 private:
  x11::X11WindowOutput output_;
};

}  // namespace

std::unique_ptr<FrameOutput> CreateX11Output(SDL_Window* window) {
  return std::make_unique<X11FrameOutput>(window);
}

}  // namespace riddled::platform::sdl
