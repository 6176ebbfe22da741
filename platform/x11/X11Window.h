// The program's window on X11, on Xlib alone: one override-redirect window over the whole root,
// its frames drawn in memory by the pictures library and put through MIT-SHM.
#pragma once

#include <memory>
#include <optional>

#include "platform/ScreenReader.h"
#include "platform/Window.h"
#include "platform/pixels/FramePainter.h"
#include "platform/x11/X11Cursor.h"
#include "platform/x11/X11FrameOutput.h"
#include "platform/x11/X11Handles.h"
#include "platform/x11/X11Hold.h"
#include "platform/x11/X11ShmConnection.h"

namespace riddled::platform::x11 {

class StopSignals;

class X11Window : public Window {
 public:
  // Creates the window hidden over the whole root, every monitor, with the keyboard and pointer
  // taken (waiting for them while another client holds them). Captures come from `screen`, the
  // first from what it read ahead if it did and nothing made that stale; the first text waits
  // for `fonts`; the frames go through the connection the screen reader leaves in `handoff`, if
  // it does; `stop` ends the wait for the input and the event loop. Throws PlatformError.
  X11Window(const WindowSettings& settings, std::unique_ptr<ScreenReader> screen,
            std::unique_ptr<pixels::FontConfigWarmUp> fonts,
            std::shared_ptr<ShmConnectionHandoff> handoff, const StopSignals& stop);
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  float Scale() const override { return scale_; }
  PixelPoint ShownPlace(PixelPoint point) const override;
  PicturePtr CaptureScreen() override;
  void Show() override;
  std::optional<Event> NextEvent(bool wait) override;
  void Present(const Frame& frame) override;
  PicturePtr Compose(const Frame& frame) override { return painter_->Compose(frame); }
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico) override {
    return painter_->LoadPicture(ico);
  }
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth) override {
    return painter_->RenderText(text, style, wrapWidth);
  }

 private:
  // The event in the program's terms, or empty for one it does not look at.
  std::optional<Event> Translate(_XEvent& native);

  const StopSignals& stop_;
  // The window's own connection; everything below is made on it, and goes before it.
  DisplayHandle display_;
  unsigned long window_ = 0;
  unsigned long deleteWindow_ = 0;  // the WM_DELETE_WINDOW atom
  int width_ = 0;
  int height_ = 0;
  float scale_ = 1.0f;
  std::unique_ptr<ScreenReader> screen_;
  // Set when the desktop stayed live after the screen was read ahead.
  bool readAheadStale_ = false;
  // Whether the hold keeps the window on top yet: from the first frame on.
  bool watching_ = false;
  std::unique_ptr<X11Hold> hold_;
  std::unique_ptr<X11FrameOutput> output_;
  std::unique_ptr<pixels::FramePainter> painter_;
  std::unique_ptr<X11Cursor> cursor_;
};

}  // namespace riddled::platform::x11
