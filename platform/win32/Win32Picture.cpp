// Drawing each kind of picture into a device context.
#include "platform/win32/Win32Picture.h"

#include <windows.h>

namespace riddled::platform::win32 {

unsigned TextLayoutFlags() { return DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX; }

void BitmapPicture::DrawInto(HDC dc, int x, int y) const {
  MemoryDcHandle source(CreateCompatibleDC(dc));
  if (!source) {
    return;
  }
  Selection selected(source.get(), bitmap_.get());
  BitBlt(dc, x, y, WidthPixels(), HeightPixels(), source.get(), 0, 0, SRCCOPY);
}

void IconPicture::DrawInto(HDC dc, int x, int y) const {
  DrawIconEx(dc, x, y, icon_.get(), WidthPixels(), HeightPixels(), 0, nullptr, DI_NORMAL);
}

void TextPicture::DrawInto(HDC dc, int x, int y) const {
  Selection selected(dc, font_.get());
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(colour_.red, colour_.green, colour_.blue));
  RECT box{x, y, x + WidthPixels(), y + HeightPixels()};
  DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &box, TextLayoutFlags());
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

}  // namespace riddled::platform::win32
