// Drawing each kind of picture into a device context.
#include "platform/win32/Win32Picture.h"

#include <windows.h>

#include "platform/Frame.h"
#include "platform/PlatformError.h"
#include "platform/formats/EnlargeIcon.h"
#include "platform/formats/IconFile.h"
#include "platform/win32/Report.h"

namespace riddled::platform::win32 {

unsigned TextLayoutFlags() { return DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX; }

IconHandle MakeIcon(std::span<const std::uint8_t> ico) {
  const formats::IconImage image = formats::FindIconImage(ico);
  // The system copies the bytes; it only takes them as writable by an old habit of its API.
  IconHandle icon(CreateIconFromResourceEx(const_cast<BYTE*>(image.data.data()),
                                           static_cast<DWORD>(image.data.size()), TRUE, 0x00030000,
                                           image.width, image.height, LR_DEFAULTCOLOR));
  if (!icon) {
    Fail("failed to decode an icon", "CreateIconFromResourceEx");
  }
  return icon;
}

IconPicture::IconPicture(std::span<const std::uint8_t> ico, float scale, std::uint64_t serial)
    : Win32Picture(formats::FindIconImage(ico).width, formats::FindIconImage(ico).height, serial),
      ico_(ico.begin(), ico.end()),
      drawn_(MakeIcon(formats::EnlargeIcon(ico_, scale))),
      drawnScale_(scale) {}

void BitmapPicture::DrawInto(HDC dc, int x, int y, float /*scale*/, const Rect& area) const {
  MemoryDcHandle source(CreateCompatibleDC(dc));
  if (!source) {
    Fail("failed to draw the window's picture", "CreateCompatibleDC");
  }
  // Only the pixels asked for are copied: a shot redraws a hole's square, not the screen.
  const Rect part = Intersection(area, {x, y, WidthPixels(), HeightPixels()});
  if (part.Empty()) {
    return;
  }
  Selection selected(source.get(), Bitmap());
  if (!BitBlt(dc, part.x, part.y, part.width, part.height, source.get(), part.x - x, part.y - y,
              SRCCOPY)) {
    Fail("failed to draw the window's picture", "BitBlt");
  }
}

void IconPicture::DrawInto(HDC dc, int x, int y, float scale, const Rect& /*area*/) const {
  if (scale != drawnScale_) {
    try {
      drawn_ = MakeIcon(formats::EnlargeIcon(ico_, scale));
      drawnScale_ = scale;
    } catch (const PlatformError&) {
      // These bytes made an icon before; if the system cannot make this one, the last stays.
    }
  }
  // At its own size, so that the system does not scale it again in a way of its own.
  DrawIconEx(dc, x, y, drawn_.get(), DrawnWidth(*this, drawnScale_),
             DrawnHeight(*this, drawnScale_), 0, nullptr, DI_NORMAL);
}

void TextPicture::DrawInto(HDC dc, int x, int y, float /*scale*/, const Rect& /*area*/) const {
  Selection selected(dc, font_.get());
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(colour_.red, colour_.green, colour_.blue));
  RECT box{x, y, x + WidthPixels(), y + HeightPixels()};
  DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &box, TextLayoutFlags());
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

}  // namespace riddled::platform::win32
