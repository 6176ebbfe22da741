// The program's window over Win32: one borderless popup covering a monitor, drawn with GDI.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/Window.h"
#include "platform/win32/Win32Handles.h"

namespace riddled::platform::win32 {

class Win32Window : public Window {
 public:
  // Creates the window hidden over the monitor the pointer is on. Throws PlatformError.
  explicit Win32Window(const WindowSettings& settings);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  PicturePtr CaptureScreen() override;
  void Show() override;
  std::optional<Event> NextEvent(bool wait) override;
  void Present(const Frame& frame) override;
  PicturePtr Compose(const Frame& frame) override;
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico) override;
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth) override;

  // The window procedure's work for this window: a result, or empty to leave the message to
  // the system's default handling.
  std::optional<std::intptr_t> HandleMessage(HWND__* window, unsigned message,
                                             std::uintptr_t wParam, std::intptr_t lParam);

 private:
  // Registers the window class for as long as the window lives.
  class WindowClass {
   public:
    WindowClass(std::wstring name, HICON__* icon, HICON__* pointer);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    const std::wstring& Name() const { return name_; }

   private:
    std::wstring name_;
  };

  void Draw(HDC__* dc, const Frame& frame) const;
  BitmapHandle NewBitmap(HDC__* like) const;
  // A start-up failure also goes where a user without a console can read it.
  [[noreturn]] void Fail(const std::string& what, const std::string& why) const;

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  int dpi_ = 96;
  bool shown_ = false;
  bool destroying_ = false;
  // Declared in the order they are needed: the class uses the icons, the window its class.
  IconHandle icon_;
  IconHandle pointer_;
  std::optional<WindowClass> class_;
  WindowHandle window_;
  // What the window shows now, re-drawn from here whenever the system asks for a repaint.
  BitmapHandle back_;
  std::deque<Event> events_;
};

}  // namespace riddled::platform::win32
