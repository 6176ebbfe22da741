// The pictures of the Win32 back end: bitmaps, icons drawn through their masks, and text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "platform/TextStyle.h"
#include "platform/win32/Win32Handles.h"

namespace riddled::platform::win32 {

class Win32Picture : public Picture {
 public:
  Win32Picture(int width, int height) : width_(width), height_(height) {}
  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }

  // Draws the picture with its top-left corner at (x, y) on a display of the given scale; the
  // caller clips it to its box.
  virtual void DrawInto(HDC__* dc, int x, int y, float scale) const = 0;

 private:
  int width_;
  int height_;
};

// An opaque bitmap compatible with the screen: a screen capture or a composed frame.
class BitmapPicture : public Win32Picture {
 public:
  BitmapPicture(BitmapHandle bitmap, int width, int height)
      : Win32Picture(width, height), bitmap_(std::move(bitmap)) {}
  void DrawInto(HDC__* dc, int x, int y, float scale) const override;
  HBITMAP__* Bitmap() const { return bitmap_.get(); }

 private:
  BitmapHandle bitmap_;
};

// An icon in logical pixels: drawn enlarged to the display's scale, its mask keeping whatever
// lies beneath its transparent pixels. The enlarged icon is made again when the scale changes.
class IconPicture : public Win32Picture {
 public:
  // Throws PlatformError for bytes that are not a one-bit icon.
  IconPicture(std::span<const std::uint8_t> ico, float scale);
  bool Logical() const override { return true; }
  void DrawInto(HDC__* dc, int x, int y, float scale) const override;

 private:
  std::vector<std::uint8_t> ico_;
  mutable IconHandle drawn_;
  mutable float drawnScale_ = 0;
};

// Text kept as letters and a font and drawn where it is shown, so that only the letters'
// pixels change and their edges blend with whatever lies beneath them.
class TextPicture : public Win32Picture {
 public:
  TextPicture(std::wstring text, FontHandle font, Colour colour, int width, int height)
      : Win32Picture(width, height),
        text_(std::move(text)),
        font_(std::move(font)),
        colour_(colour) {}
  void DrawInto(HDC__* dc, int x, int y, float scale) const override;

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
