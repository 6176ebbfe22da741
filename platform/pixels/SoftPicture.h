// A picture drawn in software: pixels in our own memory. A picture composed from a screen-sized
// one shares its memory until it is drawn, and then changes only the rectangles where the two
// differ, in place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Picture.h"
#include "platform/Rect.h"
#include "platform/ScreenReader.h"
#include "platform/pixels/PixelView.h"

namespace riddled::platform::pixels {

// The pixels of an opaque screen-sized picture, in memory of its own or in the memory the screen
// was read ahead into: 32-bit XRGB, or a 30-bit screen's own format.
class Canvas {
 public:
  // Over the screen as it was read ahead, without a copy.
  Canvas(std::unique_ptr<KeptScreen> kept, int width, int height, PixelFormat format);
  // Fresh memory, black. Throws PlatformError when there is not enough.
  Canvas(int width, int height, PixelFormat format);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  const PixelView& View() const { return view_; }

 private:
  std::unique_ptr<KeptScreen> kept_;
  void* memory_ = nullptr;
  PixelView view_;
};

// A rectangle of a composed picture with its pixels there, opaque, in the canvas's format.
struct Stamp {
  Rect rect;
  PixelFormat format = PixelFormat::Xrgb8888;
  std::vector<std::uint32_t> pixels;

  PixelView View() {
    return {reinterpret_cast<std::uint8_t*>(pixels.data()), rect.width, rect.height, rect.width * 4,
            format};
  }
};

// A layer as it was drawn: which pixels, and where in the window.
struct DrawnLayer {
  std::uint64_t serial = 0;
  Rect rect;
  bool operator==(const DrawnLayer&) const = default;
};

class SoftPicture : public Picture {
 public:
  // An icon or rendered text: ARGB pixels blended over what lies beneath, width × height of its
  // own pixels. A picture in logical pixels has its pixels at the size it is drawn (DrawnWidth).
  SoftPicture(std::vector<std::uint32_t> argb, int argbWidth, int argbHeight, int width, int height,
              std::uint64_t serial, bool logical = false);
  // An opaque screen-sized picture.
  SoftPicture(std::shared_ptr<Canvas> canvas, std::uint64_t serial);
  // The screen-sized picture `parent` with the layers `over` drawn on it, bottom up, of which
  // `stamps` hold every pixel that differs from `parent`.
  SoftPicture(const SoftPicture& parent, std::vector<DrawnLayer> over, std::vector<Stamp> stamps,
              std::uint64_t serial);
  SoftPicture(const SoftPicture&) = delete;
  SoftPicture& operator=(const SoftPicture&) = delete;

  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  bool Logical() const override { return logical_; }

  bool Opaque() const { return canvas_ != nullptr; }
  // An opaque picture's pixels. A composed picture is stamped into the canvas it shares when
  // first asked: in place once nothing else holds that canvas (the picture it was composed from
  // has been released, as after a shot), into a copy of the canvas otherwise. Throws
  // PlatformError.
  const PixelView& Pixels() const;
  // An icon's or text's pixels.
  ArgbView Argb() const { return {argb_.data(), argbWidth_, argbHeight_}; }
  // Every pixel fully opaque or fully clear, so that drawn again over its own copy it changes
  // nothing.
  bool SolidOrClear() const { return solidOrClear_; }
  std::uint64_t Serial() const { return serial_; }

  // What it was composed from: the picture with this serial, different only inside Changed(),
  // with these layers drawn on it, bottom up.
  std::uint64_t Parent() const { return parent_; }
  const std::vector<Rect>& Changed() const { return changed_; }
  const std::vector<DrawnLayer>& DrawnOver() const { return over_; }

 private:
  std::vector<std::uint32_t> argb_;
  int argbWidth_ = 0;
  int argbHeight_ = 0;
  mutable std::shared_ptr<Canvas> canvas_;
  mutable std::vector<Stamp> stamps_;
  int width_;
  int height_;
  // Which pixels these are: a serial is never reused within a window.
  std::uint64_t serial_;
  std::uint64_t parent_ = 0;
  std::vector<Rect> changed_;
  std::vector<DrawnLayer> over_;
  bool solidOrClear_ = false;
  bool logical_ = false;
};

}  // namespace riddled::platform::pixels
