// The program's window over SDL: one borderless window covering the screen, its frames drawn in
// our own memory with SDL's blitters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "platform/ScreenReader.h"
#include "platform/sdl/FontLookup.h"
#include "platform/sdl/FrameOutput.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlPicture.h"
#include "platform/x11/X11Hold.h"
#include "platform/x11/X11ShmConnection.h"

namespace riddled::platform::sdl {

class SdlWindow : public Window {
 public:
  // Creates the window hidden: one X11 window over the whole root, every monitor, with the
  // keyboard and pointer taken (waiting for them while another client holds them). Captures come from `screen`, the first from what it read
  // ahead if it did and nothing made that stale; the first text waits for `fonts`. On X11 the
  // frames go through the connection the screen reader leaves in `handoff`, if it does. Throws
  // PlatformError.
  SdlWindow(const WindowSettings& settings, std::unique_ptr<ScreenReader> screen,
            std::unique_ptr<FontConfigWarmUp> fonts = nullptr,
            std::shared_ptr<x11::ShmConnectionHandoff> handoff = nullptr);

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
  // Draws the frame's pixels for the part of the window `target` shows, its top-left pixel at
  // the window's pixel `origin`.
  void DrawFrame(const Frame& frame, SDL_Surface* target, SDL_Point origin) const;

  // Where the window is in SDL's coordinates, and its size in the screen's own pixels, which its
  // frames are drawn in.
  SDL_Rect bounds_{};
  SDL_Rect pixels_{};
  float scale_ = 1.0f;
  std::unique_ptr<ScreenReader> screen_;
  std::unique_ptr<FontConfigWarmUp> fonts_;
  // Set when the desktop stayed live after the screen was read ahead.
  bool readAheadStale_ = false;
  WindowHandle window_;
  // After the window, which it holds the screen with, and before what is drawn in it.
  std::unique_ptr<x11::X11Hold> hold_;
  std::unique_ptr<FrameOutput> output_;
  // The pixel format of the screen-sized pictures: the screen's, as read.
  Uint32 canvasFormat_ = SDL_PIXELFORMAT_RGB888;
  CursorHandle cursor_;
  // What the window shows: each layer's pixels and where they were drawn.
  std::vector<DrawnLayer> shown_;
  // False until the first present, and after the window system lost what the window showed.
  bool shownValid_ = false;
  std::uint64_t serials_ = 0;
};

}  // namespace riddled::platform::sdl
