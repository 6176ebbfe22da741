// The program's window over SDL: one borderless window covering a display, its frames drawn in
// our own memory with SDL's blitters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "platform/sdl/FontLookup.h"
#include "platform/sdl/FrameOutput.h"
#include "platform/sdl/ScreenSource.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlPicture.h"
#include "platform/x11/X11Screen.h"

namespace riddled::platform::sdl {

class SdlWindow : public Window {
 public:
  // Creates the window hidden over the display the pointer is on. The first capture comes from
  // `prefetch` when there is one; the first text waits for `fonts`. Throws PlatformError.
  explicit SdlWindow(const WindowSettings& settings,
                     std::unique_ptr<x11::X11ScreenPrefetch> prefetch = nullptr,
                     std::unique_ptr<FontConfigWarmUp> fonts = nullptr);

  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  int WidthPixels() const override { return bounds_.w; }
  int HeightPixels() const override { return bounds_.h; }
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

  SDL_Rect bounds_{};
  std::unique_ptr<x11::X11ScreenPrefetch> prefetch_;
  std::unique_ptr<FontConfigWarmUp> fonts_;
  ScreenSource screenSource_ = ScreenSource::X11;
  WindowHandle window_;
  // After the window, so that it goes first.
  std::unique_ptr<FrameOutput> output_;
  CursorHandle cursor_;
  // What the window shows: each layer's pixels and where they were drawn.
  struct ShownLayer {
    std::uint64_t serial = 0;
    SDL_Rect rect{};
  };
  std::vector<ShownLayer> shown_;
  // False until the first present, and after the window system lost what the window showed.
  bool shownValid_ = false;
  std::uint64_t serials_ = 0;
};

}  // namespace riddled::platform::sdl
