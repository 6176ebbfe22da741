// Releasing the Win32 objects the back end makes.
#include "platform/win32/Win32Handles.h"

#include <windows.h>

namespace riddled::platform::win32 {

// Pairs each kind of handle with its release call, and lets two scoped classes undo GetDC and
// SelectObject in their destructors.
void WindowDeleter::operator()(HWND window) const { DestroyWindow(window); }
void MemoryDcDeleter::operator()(HDC dc) const { DeleteDC(dc); }
void GdiObjectDeleter::operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
void GdiObjectDeleter::operator()(HFONT font) const { DeleteObject(font); }
void IconDeleter::operator()(HICON icon) const { DestroyIcon(icon); }

WindowDc::WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}

WindowDc::~WindowDc() {
  // GetDC may have failed, which leaves nothing to release.
  if (dc_) {
    ReleaseDC(window_, dc_);
  }
}

Selection::Selection(HDC dc, void* object) : dc_(dc), previous_(SelectObject(dc, object)) {}

// Must run while the device context still exists, so a Selection is declared after the handle that
// owns it.
Selection::~Selection() {
  if (previous_) {
    SelectObject(dc_, previous_);
  }
}

}  // namespace riddled::platform::win32
