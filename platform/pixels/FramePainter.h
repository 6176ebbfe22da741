// A window's frames drawn in software: its pictures, what changed since the last frame, and the
// frame's pixels for any part of the window, in the screen's own format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Frame.h"
#include "platform/Picture.h"
#include "platform/Rect.h"
#include "platform/ScreenReader.h"
#include "platform/TextStyle.h"
#include "platform/pixels/PixelView.h"
#include "platform/pixels/SoftPicture.h"
#include "platform/pixels/TextRenderer.h"

namespace riddled::platform::pixels {

class FramePainter {
 public:
  // For a window of width × height screen pixels at `scale`, whose screen-sized pictures are
  // kept in `canvasFormat` (32-bit XRGB, or a 30-bit screen's own). Text waits for `fonts`, when
  // given, before it first looks for a font.
  FramePainter(int width, int height, PixelFormat canvasFormat, float scale,
               std::unique_ptr<FontConfigWarmUp> fonts = nullptr);

  // The screen as read ahead, kept without a copy.
  PicturePtr ScreenPicture(std::unique_ptr<KeptScreen> kept);
  // The screen's pixels, copied: width × height of them, rows `pitch` bytes apart, in the
  // canvas's format.
  PicturePtr ScreenPicture(std::span<const std::uint8_t> pixels, int pitch);
  // As Window::LoadPicture, Window::RenderText and Window::Compose. Throw PlatformError.
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico);
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth);
  // The same at another scale than the window's, for a part of the window at that scale.
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico, float scale);
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth, float scale);
  PicturePtr Compose(const Frame& frame);

  // Takes `frame` as the one shown from now on, and gives the rectangles of the window where it
  // differs from the one shown before (the whole window the first time, and after Lost): each
  // inside the window, none twice. Empty when nothing changed.
  std::vector<Rect> Changes(const Frame& frame);
  // The window system lost what the window showed: the next frame is sent whole.
  void Lost() { shownValid_ = false; }

  // Draws the frame's pixels for the part of the window `target` shows, its top-left pixel at
  // the window's pixel (originX, originY), converted into `target`'s format.
  void Draw(const Frame& frame, const PixelView& target, int originX, int originY) const;
  // The frame's bottom picture's pixels when they are the frame's own wherever no other layer
  // lies (an opaque picture over the whole window, pixel for pixel, in `format`): a window that
  // can show those pixels from where they are draws only what lies over them.
  std::optional<PixelView> BottomPixels(const Frame& frame, PixelFormat format) const;
  // Where the layers over the bottom one lie inside `rect`.
  std::vector<Rect> OverBottom(const Frame& frame, const Rect& rect) const;

 private:
  // Whether the frame's bottom layer is an opaque picture over the whole window.
  bool CoveredByBottom(const Frame& frame) const;
  Rect DrawnRect(const Layer& layer) const { return layer.Shown(scale_); }

  int width_;
  int height_;
  PixelFormat canvasFormat_;
  float scale_;
  TextRenderer text_;
  // What the window shows: each layer's pixels and where they were drawn.
  std::vector<DrawnLayer> shown_;
  // False until the first frame, and after the window system lost what the window showed.
  bool shownValid_ = false;
  std::uint64_t serials_ = 0;
};

}  // namespace riddled::platform::pixels
