// The program's window over Win32: one borderless topmost popup over the whole virtual screen,
// drawn with GDI.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "platform/win32/Win32Handles.h"

namespace riddled::platform::win32 {

class Win32Window : public Window {
 public:
  // Creates the window hidden over the virtual screen, every monitor. Throws PlatformError.
  explicit Win32Window(const WindowSettings& settings);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  float Scale() const override { return scale_; }
  PixelPoint ShownPlace(PixelPoint point) const override;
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
    WindowClass(std::wstring name, HICON__* icon);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    const std::wstring& Name() const { return name_; }

   private:
    std::wstring name_;
  };

  // The gun sight at the display's scale, as the window's pointer.
  void MakePointer();
  // Back on top and in front, unless the user moved elsewhere with the system's own keys.
  void TakeForegroundBack();
  void Draw(HDC__* dc, const Frame& frame) const;
  BitmapHandle NewBitmap(HDC__* like) const;
  // A start-up failure also goes where a user without a console can read it.
  [[noreturn]] void Fail(const std::string& what, const std::string& why) const;

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  // Every monitor, in the window's pixels from its top-left corner.
  std::vector<Rect> monitors_;
  float scale_ = 1.0f;
  bool shown_ = false;
  bool destroying_ = false;
  // When the foreground was last taken back, and when a key of the system's own shortcuts
  // (Alt, Ctrl, the Windows keys) last went down here.
  std::chrono::steady_clock::time_point retaken_{};
  std::chrono::steady_clock::time_point shortcutKey_{};
  std::vector<std::uint8_t> pointerIcon_;
  // Declared in the order they are needed: the class uses the icon, the window its class.
  IconHandle icon_;
  IconHandle pointer_;
  std::optional<WindowClass> class_;
  WindowHandle window_;
  // What the window shows now, re-drawn from here whenever the system asks for a repaint.
  BitmapHandle back_;
  std::deque<Event> events_;
};

}  // namespace riddled::platform::win32
