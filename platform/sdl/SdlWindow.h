// The program's window over SDL: one borderless window covering a display, a software renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/ScreenReader.h"
#include "platform/sdl/FontLookup.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlPicture.h"
#include "platform/x11/X11Hold.h"

namespace riddled::platform::sdl {

class SdlWindow : public Window {
 public:
  // Creates the window hidden: on X11 over the whole root, every monitor, with the keyboard and
  // pointer taken (waiting for them while another client holds them); on Wayland fullscreen on
  // the display the pointer is on. Captures come from `screen`, the first from what it read ahead
  // if it did and nothing made that stale; the first text waits for `fonts`. Throws
  // PlatformError.
  SdlWindow(const WindowSettings& settings, std::unique_ptr<ScreenReader> screen,
            std::unique_ptr<FontConfigWarmUp> fonts = nullptr);

  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  int WidthPixels() const override { return pixels_.w; }
  int HeightPixels() const override { return pixels_.h; }
  float Scale() const override { return scale_; }
  PixelPoint ShownPlace(PixelPoint point) const override;
  PicturePtr CaptureScreen() override;
  void Show() override;
  std::optional<Event> NextEvent(bool wait) override;
  void Present(const Frame& frame) override;
  PicturePtr Compose(const Frame& frame) override;
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico) override;
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth) override;

 private:
  // Whether the frame's bottom layer is an opaque picture over the whole window.
  bool CoveredByBottom(const Frame& frame) const;
  // Draws the frame into the render target; into the window, pictures not yet in a texture
  // are copied straight from their memory.
  void Draw(const Frame& frame, bool toWindow);

  // Where the window is in SDL's coordinates (a Wayland compositor's are logical pixels), and its
  // size in the screen's own pixels, which the renderer draws.
  SDL_Rect bounds_{};
  SDL_Rect pixels_{};
  float scale_ = 1.0f;
  std::unique_ptr<ScreenReader> screen_;
  std::unique_ptr<FontConfigWarmUp> fonts_;
  // Faults in the window surface's pages before the first frame is drawn into them.
  std::jthread surfacePages_;
  // SDL's X11 driver: the window placed where it asks, and a surface of its own in shared
  // memory that the software renderer draws straight into. Under Wayland it has neither.
  bool x11_ = true;
  // Set when the desktop stayed live after the screen was read ahead.
  bool readAheadStale_ = false;
  WindowHandle window_;
  // After the window, which it holds the screen with, and before what is drawn in it.
  std::unique_ptr<x11::X11Hold> hold_;
  RendererHandle renderer_;
  CursorHandle cursor_;
  // What the window surface shows: each layer's pixels and where they were drawn.
  struct ShownLayer {
    std::uint64_t serial = 0;
    SDL_Rect rect{};
  };
  std::vector<ShownLayer> shown_;
  // False until the first present, and after the surface or the server's copy of it was lost.
  bool surfaceValid_ = false;
  // After the renderer, so that its texture goes before the renderer does.
  std::shared_ptr<SpareTexture> spare_ = std::make_shared<SpareTexture>();
  std::uint64_t serials_ = 0;
};

}  // namespace riddled::platform::sdl
