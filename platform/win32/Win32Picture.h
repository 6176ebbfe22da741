// The pictures of the Win32 back end: bitmaps, icons drawn through their masks, and text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "platform/Rect.h"
#include "platform/TextStyle.h"
#include "platform/win32/Win32Handles.h"

namespace riddled::platform::win32 {

class Win32Picture : public Picture {
 public:
  // `serial` tells this picture from every other the window made, also from one at the same
  // address after another was released.
  Win32Picture(int width, int height, std::uint64_t serial)
      : width_(width), height_(height), serial_(serial) {}
  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  std::uint64_t Serial() const { return serial_; }

  // Draws the picture with its top-left corner at (x, y) on a display of the given scale, only
  // within `area` (in the same pixels as x and y), where the caller also clips it.
  virtual void DrawInto(HDC__* dc, int x, int y, float scale, const Rect& area) const = 0;

 private:
  int width_;
  int height_;
  std::uint64_t serial_;
};

// Where a picture of a frame was drawn: which one, and the part of the window it showed.
struct DrawnLayer {
  std::uint64_t serial = 0;
  Rect rect;
  bool operator==(const DrawnLayer&) const = default;
};

// An opaque bitmap compatible with the screen: a screen capture or a composed frame.
class BitmapPicture : public Win32Picture {
 public:
  BitmapPicture(BitmapHandle bitmap, int width, int height, std::uint64_t serial)
      : Win32Picture(width, height, serial),
        bitmap_(std::make_shared<BitmapHandle>(std::move(bitmap))) {}
  // The pixels of `base`, into which the layers `over` have been drawn, changing them in
  // `changed` only: the bitmap is shared, so a composed frame costs no screen-sized copy. The
  // base picture is then out of date, and is released when the new one takes its place.
  BitmapPicture(const BitmapPicture& base, std::vector<DrawnLayer> over, std::vector<Rect> changed,
                std::uint64_t serial)
      : Win32Picture(base.WidthPixels(), base.HeightPixels(), serial),
        bitmap_(base.bitmap_),
        parent_(base.Serial()),
        over_(std::move(over)),
        changed_(std::move(changed)) {}
  void DrawInto(HDC__* dc, int x, int y, float scale, const Rect& area) const override;
  HBITMAP__* Bitmap() const { return bitmap_->get(); }
  // The picture this one was drawn over, if any (0 for none), where it differs from it, and the
  // layers drawn into it then.
  std::uint64_t Parent() const { return parent_; }
  const std::vector<Rect>& Changed() const { return changed_; }
  const std::vector<DrawnLayer>& DrawnOver() const { return over_; }

 private:
  std::shared_ptr<BitmapHandle> bitmap_;
  std::uint64_t parent_ = 0;
  std::vector<DrawnLayer> over_;
  std::vector<Rect> changed_;
};

// An icon in logical pixels: drawn enlarged to the display's scale, its mask keeping whatever
// lies beneath its transparent pixels. The enlarged icon is made again when the scale changes.
class IconPicture : public Win32Picture {
 public:
  // Throws PlatformError for bytes that are not a one-bit icon.
  IconPicture(std::span<const std::uint8_t> ico, float scale, std::uint64_t serial);
  bool Logical() const override { return true; }
  void DrawInto(HDC__* dc, int x, int y, float scale, const Rect& area) const override;

 private:
  std::vector<std::uint8_t> ico_;
  mutable IconHandle drawn_;
  mutable float drawnScale_ = 0;
};

// Text kept as letters and a font and drawn where it is shown, so that only the letters'
// pixels change and their edges blend with whatever lies beneath them.
class TextPicture : public Win32Picture {
 public:
  TextPicture(std::wstring text, FontHandle font, Colour colour, int width, int height,
              std::uint64_t serial)
      : Win32Picture(width, height, serial),
        text_(std::move(text)),
        font_(std::move(font)),
        colour_(colour) {}
  void DrawInto(HDC__* dc, int x, int y, float scale, const Rect& area) const override;

 private:
  std::wstring text_;
  FontHandle font_;
  Colour colour_;
};

// An icon from .ico bytes at the size they hold, hot spot at its centre. Throws PlatformError.
IconHandle MakeIcon(std::span<const std::uint8_t> ico);

// How text is laid out, for measuring it and for drawing it alike: wrapped at word breaks, an
// ampersand shown as itself.
unsigned TextLayoutFlags();

}  // namespace riddled::platform::win32
