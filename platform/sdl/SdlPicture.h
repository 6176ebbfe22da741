// A picture of the SDL window: pixels in our own memory, drawn with SDL's blitters. A picture
// composed from a screen-sized one shares its memory until it is drawn, and then changes only
// the rectangles where the two differ, in place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Picture.h"
#include "platform/ScreenReader.h"
#include "platform/sdl/SdlHandles.h"

namespace riddled::platform::sdl {

// The pixels of an opaque screen-sized picture, in memory of its own or in the memory the screen
// was read ahead into: 32-bit XRGB (SDL's RGB888), or a 30-bit screen's own ARGB2101010 with
// its two alpha bits unused.
struct Canvas {
  std::unique_ptr<std::uint8_t[]> memory;
  std::unique_ptr<KeptScreen> kept;
  SurfaceHandle surface;  // over one of the two
};

// A canvas over the screen as it was read ahead, without a copy. Throws PlatformError.
std::shared_ptr<Canvas> CanvasOver(std::unique_ptr<KeptScreen> kept, int width, int height,
                                   Uint32 format);
// A canvas of fresh memory, black. Throws PlatformError.
std::shared_ptr<Canvas> NewCanvas(int width, int height, Uint32 format);

// A rectangle of a composed picture with its pixels there, opaque.
struct Stamp {
  SDL_Rect rect{};
  SurfaceHandle pixels;
};

// A layer as it was drawn: which pixels, and where in the window.
struct DrawnLayer {
  std::uint64_t serial = 0;
  SDL_Rect rect{};
  friend bool operator==(const DrawnLayer& a, const DrawnLayer& b) {
    return a.serial == b.serial && SDL_RectEquals(&a.rect, &b.rect) == SDL_TRUE;
  }
};

class SdlPicture : public Picture {
 public:
  // An icon or rendered text: 32-bit ARGB pixels, blended over what lies beneath, width × height
  // of its own pixels. A picture in logical pixels has its surface at the size it is drawn
  // (DrawnWidth).
  SdlPicture(SurfaceHandle surface, int width, int height, std::uint64_t serial,
             bool logical = false);
  // An opaque screen-sized picture.
  SdlPicture(std::shared_ptr<Canvas> canvas, std::uint64_t serial);
  // The screen-sized picture `parent` with the layers `over` drawn on it, bottom up, of which
  // `stamps` hold every pixel that differs from `parent`.
  SdlPicture(const SdlPicture& parent, std::vector<DrawnLayer> over, std::vector<Stamp> stamps,
             std::uint64_t serial);
  SdlPicture(const SdlPicture&) = delete;
  SdlPicture& operator=(const SdlPicture&) = delete;

  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  bool Logical() const override { return logical_; }
  // The pixels. A composed picture is stamped into the canvas it shares when first asked: in
  // place once nothing else holds that canvas (the picture it was composed from has been
  // released, as after a shot), into a copy of the canvas otherwise. Throws PlatformError.
  SDL_Surface* Surface() const;
  bool Opaque() const { return canvas_ != nullptr; }
  // Every pixel fully opaque or fully clear, so that drawn again over its own copy it changes
  // nothing, as SDL blends.
  bool SolidOrClear() const { return solidOrClear_; }
  std::uint64_t Serial() const { return serial_; }

  // What it was composed from: the picture with this serial, different only inside Changed(),
  // with these layers drawn on it, bottom up.
  std::uint64_t Parent() const { return parent_; }
  const std::vector<SDL_Rect>& Changed() const { return changed_; }
  const std::vector<DrawnLayer>& DrawnOver() const { return over_; }

 private:
  SurfaceHandle surface_;
  mutable std::shared_ptr<Canvas> canvas_;
  mutable std::vector<Stamp> stamps_;
  int width_;
  int height_;
  // Which pixels these are: a serial is never reused within a window.
  std::uint64_t serial_;
  std::uint64_t parent_ = 0;
  std::vector<SDL_Rect> changed_;
  std::vector<DrawnLayer> over_;
  bool solidOrClear_ = false;
  bool logical_ = false;
};

}  // namespace riddled::platform::sdl
