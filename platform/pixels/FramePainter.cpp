// Drawing a window's frames in memory, and keeping track of what they change.
#include "platform/pixels/FramePainter.h"

#include <algorithm>
#include <cstring>

#include "platform/formats/EnlargeIcon.h"
#include "platform/formats/IconFile.h"
#include "platform/pixels/Blit.h"

namespace riddled::platform::pixels {

namespace {

const SoftPicture& Soft(const Layer& layer) {
  return *static_cast<const SoftPicture*>(layer.picture);
}

}  // namespace

FramePainter::FramePainter(int width, int height, PixelFormat canvasFormat, float scale,
                           std::unique_ptr<FontConfigWarmUp> fonts)
    : width_(width),
      height_(height),
      canvasFormat_(canvasFormat),
      scale_(scale),
      text_(std::move(fonts)) {}

PicturePtr FramePainter::ScreenPicture(std::unique_ptr<KeptScreen> kept) {
  return std::make_unique<SoftPicture>(
      std::make_shared<Canvas>(std::move(kept), width_, height_, canvasFormat_), ++serials_);
}

PicturePtr FramePainter::ScreenPicture(std::span<const std::uint8_t> pixels, int pitch) {
  auto canvas = std::make_shared<Canvas>(width_, height_, canvasFormat_);
  const PixelView& view = canvas->View();
  const auto row = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    std::memcpy(view.Row(y),
                pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch), row);
  }
  return std::make_unique<SoftPicture>(std::move(canvas), ++serials_);
}

PicturePtr FramePainter::LoadPicture(std::span<const std::uint8_t> ico) {
  return LoadPicture(ico, scale_);
}

PicturePtr FramePainter::LoadPicture(std::span<const std::uint8_t> ico, float scale) {
  // The pixels are the picture as drawn, at the display's scale, which stays as it is for the
  // window's life; the picture still counts its own logical pixels.
  const formats::PixelBuffer logical = formats::DecodeIcon(ico);
  formats::PixelBuffer drawn = formats::DecodeIcon(formats::EnlargeIcon(ico, scale));
  return std::make_unique<SoftPicture>(std::move(drawn.pixels), drawn.width, drawn.height,
                                       logical.width, logical.height, ++serials_, true);
}

PicturePtr FramePainter::RenderText(std::string_view text, const TextStyle& style, int wrapWidth) {
  return RenderText(text, style, wrapWidth, scale_);
}

PicturePtr FramePainter::RenderText(std::string_view text, const TextStyle& style, int wrapWidth,
                                    float scale) {
  RenderedText rendered = text_.Render(text, style, FontPixels(style.font, scale), wrapWidth);
  return std::make_unique<SoftPicture>(std::move(rendered.argb), rendered.width, rendered.height,
                                       rendered.width, rendered.height, ++serials_);
}

bool FramePainter::CoveredByBottom(const Frame& frame) const {
  if (frame.empty()) {
    return false;
  }
  const Layer& bottom = frame.front();
  const Rect drawn = DrawnRect(bottom);
  return Soft(bottom).Opaque() && bottom.x == 0 && bottom.y == 0 && drawn.width == width_ &&
         drawn.height == height_;
}

void FramePainter::Draw(const Frame& frame, const PixelView& target, int originX,
                        int originY) const {
  // The black ground shows only where the bottom picture leaves gaps; under an opaque
  // screen-sized one, clearing would be a whole screen written for nothing.
  if (!CoveredByBottom(frame)) {
    ClearPixels(target, {0, 0, target.width, target.height});
  }
  for (const Layer& layer : frame) {
    const Rect drawn = DrawnRect(layer);
    if (drawn.Empty()) {
      continue;
    }
    // Cut on its left or top only by its part of the window.
    const Rect source{drawn.x - layer.x, drawn.y - layer.y, drawn.width, drawn.height};
    const SoftPicture& picture = Soft(layer);
    if (picture.Opaque()) {
      CopyPixels(picture.Pixels(), source, target, drawn.x - originX, drawn.y - originY);
    } else {
      BlendPixels(picture.Argb(), source, target, drawn.x - originX, drawn.y - originY);
    }
  }
}

std::optional<PixelView> FramePainter::BottomPixels(const Frame& frame, PixelFormat format) const {
  if (!CoveredByBottom(frame)) {
    return std::nullopt;
  }
  const PixelView& pixels = Soft(frame.front()).Pixels();
  if (pixels.format != format || pixels.width != width_ || pixels.height != height_) {
    return std::nullopt;
  }
  return pixels;
}

std::vector<Rect> FramePainter::OverBottom(const Frame& frame, const Rect& rect) const {
  std::vector<Rect> over;
  for (std::size_t index = 1; index < frame.size(); ++index) {
    const Rect lies = Intersection(DrawnRect(frame[index]), rect);
    if (!lies.Empty()) {
      over.push_back(lies);
    }
  }
  return over;
}

std::vector<Rect> FramePainter::Changes(const Frame& frame) {
  std::vector<DrawnLayer> shown;
  shown.reserve(frame.size());
  for (const Layer& layer : frame) {
    shown.push_back({Soft(layer).Serial(), DrawnRect(layer)});
  }
  // The window still shows the last frame: only where this one differs is it drawn and sent
  // again. A shot changes two small areas, not the whole screen.
  const Rect screen{0, 0, width_, height_};
  std::vector<Rect> changed;
  const bool partial = shownValid_ && shown.size() == shown_.size();
  for (std::size_t index = 0; partial && index < frame.size(); ++index) {
    const DrawnLayer& before = shown_[index];
    const DrawnLayer& now = shown[index];
    const bool samePlace = before.rect == now.rect;
    if (samePlace && before.serial == now.serial) {
      continue;
    }
    const SoftPicture& picture = Soft(frame[index]);
    if (samePlace && picture.Parent() == before.serial) {
      for (Rect rect : picture.Changed()) {
        rect.x += now.rect.x;
        rect.y += now.rect.y;
        changed.push_back(rect);
      }
    } else {
      changed.push_back(before.rect);
      changed.push_back(now.rect);
    }
  }
  if (!partial) {
    changed = {screen};
  }
  shown_ = std::move(shown);
  shownValid_ = true;
  std::vector<Rect> visible;
  for (const Rect& rect : changed) {
    const Rect clipped = Intersection(rect, screen);
    // A hole's old place is both where the background changed and where the hole was.
    if (!clipped.Empty() && std::find(visible.begin(), visible.end(), clipped) == visible.end()) {
      visible.push_back(clipped);
    }
  }
  return visible;
}

PicturePtr FramePainter::Compose(const Frame& frame) {
  if (!CoveredByBottom(frame)) {
    auto canvas = std::make_shared<Canvas>(width_, height_, canvasFormat_);
    Draw(frame, canvas->View(), 0, 0);
    return std::make_unique<SoftPicture>(std::move(canvas), ++serials_);
  }
  // The frame is its opaque screen-sized bottom picture with the other layers drawn over it:
  // only where they lie does it differ from that picture, and only those rectangles are kept.
  const SoftPicture& bottom = Soft(frame.front());
  std::vector<DrawnLayer> over;
  for (std::size_t index = 1; index < frame.size(); ++index) {
    over.push_back({Soft(frame[index]).Serial(), DrawnRect(frame[index])});
  }
  // Layers at the top that the bottom picture already has at the top, in the same order, change
  // nothing outside the other layers' rectangles, whose stamps draw them again, when drawing
  // them over their own copy changes nothing: the credit line, on every shot after the first.
  std::size_t unchanged = 0;
  const std::vector<DrawnLayer>& before = bottom.DrawnOver();
  while (unchanged < over.size() && unchanged < before.size() &&
         over[over.size() - 1 - unchanged] == before[before.size() - 1 - unchanged] &&
         Soft(frame[frame.size() - 1 - unchanged]).SolidOrClear()) {
    ++unchanged;
  }
  const Rect screen{0, 0, width_, height_};
  std::vector<Stamp> stamps;
  for (std::size_t index = 0; index + unchanged < over.size(); ++index) {
    const Rect visible = Intersection(over[index].rect, screen);
    if (visible.Empty()) {
      continue;
    }
    Stamp stamp{visible, canvasFormat_,
                std::vector<std::uint32_t>(static_cast<std::size_t>(visible.width) *
                                           static_cast<std::size_t>(visible.height))};
    Draw(frame, stamp.View(), visible.x, visible.y);
    stamps.push_back(std::move(stamp));
  }
  return std::make_unique<SoftPicture>(bottom, std::move(over), std::move(stamps), ++serials_);
}

}  // namespace riddled::platform::pixels
