// Owning handles for the Win32 objects the back end makes, so each is released exactly once.
#pragma once

#include <memory>

// The system's own handle types, declared the way windows.h declares them, so that this header
// does not bring windows.h into everything that includes it.
struct HWND__;
struct HDC__;
struct HBITMAP__;
struct HICON__;
struct HFONT__;

namespace riddled::platform::win32 {

// Released with the call that matches how each was made.
struct WindowDeleter {
  void operator()(HWND__* window) const;
};
struct MemoryDcDeleter {
  void operator()(HDC__* dc) const;  // DeleteDC
};
struct GdiObjectDeleter {
  void operator()(HBITMAP__* bitmap) const;
  void operator()(HFONT__* font) const;
};
struct IconDeleter {
  void operator()(HICON__* icon) const;
};

using WindowHandle = std::unique_ptr<HWND__, WindowDeleter>;
using MemoryDcHandle = std::unique_ptr<HDC__, MemoryDcDeleter>;
using BitmapHandle = std::unique_ptr<HBITMAP__, GdiObjectDeleter>;
using FontHandle = std::unique_ptr<HFONT__, GdiObjectDeleter>;
using IconHandle = std::unique_ptr<HICON__, IconDeleter>;

// A window's device context, or the whole screen's for no window: GetDC and ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND__* window);
  ~WindowDc();
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC__* Get() const { return dc_; }

 private:
  HWND__* window_;
  HDC__* dc_;
};

// Selects a bitmap or font into a device context for as long as it lives, then puts back what
// was there: a selected object cannot be deleted.
class Selection {
 public:
  Selection(HDC__* dc, void* object);
  ~Selection();
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC__* dc_;
  void* previous_;
};

}  // namespace riddled::platform::win32
