// The window's frames put through MIT-SHM, band by band.
#include "platform/PlatformError.h"
#include "platform/sdl/FrameOutput.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/x11/X11WindowOutput.h"

namespace riddled::platform::sdl {

namespace {

class X11FrameOutput : public FrameOutput {
 public:
  X11FrameOutput(SDL_Window* window, std::shared_ptr<x11::ShmConnectionHandoff> handoff)
      : output_(window, std::move(handoff)) {}

  void Send(std::span<const SDL_Rect> rects, const DrawFrame& draw) override {
    for (const SDL_Rect& rect : rects) {
      output_.Send(
          {rect.x, rect.y, rect.w, rect.h}, [&](std::uint8_t* pixels, int pitch, const Rect& band) {
            SurfaceHandle target(SDL_CreateRGBSurfaceWithFormatFrom(
                pixels, band.width, band.height, output_.BitsPerPixel(), pitch, output_.Format()));
            if (!target) {
              throw PlatformError("failed to show the window", SDL_GetError());
            }
            draw(target.get(), {band.x, band.y});
          });
    }
    output_.Flush();
  }

  SDL_Point PixelSize() const override { return {output_.Width(), output_.Height()}; }
  // The window's own: the pictures are converted into it as they are drawn, as SDL's software
  // renderer does into a 16-bit window surface.
  Uint32 Format() const override { return output_.Format(); }

 private:
  x11::X11WindowOutput output_;
};

}  // namespace

std::unique_ptr<FrameOutput> CreateX11Output(SDL_Window* window,
                                             std::shared_ptr<x11::ShmConnectionHandoff> handoff) {
  return std::make_unique<X11FrameOutput>(window, std::move(handoff));
}

}  // namespace riddled::platform::sdl
