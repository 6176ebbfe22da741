// The program's window over Win32: one borderless topmost popup on each monitor, together showing
// one picture of the whole virtual screen, drawn with GDI.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Rect.h"
#include "platform/Window.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32Picture.h"

namespace riddled::platform::win32 {

class Win32Window : public Window {
 public:
  // Creates the window hidden over the virtual screen, a popup on each monitor. `shown` is called
  // once each frame is on the screen, and before the window waits for the next event; `warn` gets
  // the one line that says why the window gave the screen back. Throws PlatformError.
  explicit Win32Window(const WindowSettings& settings, std::function<void()> shown = nullptr,
                       std::function<void(std::string_view)> warn = nullptr);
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
  // Draws and shows only where the frame differs from the one shown last. Throws PlatformError.
  void Present(const Frame& frame) override;
  // Over a screen-sized bitmap at the bottom, the frame is drawn into that bitmap itself, only
  // where the layers above it lie: no screen-sized picture is made.
  PicturePtr Compose(const Frame& frame) override;
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico) override;
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth) override;

  // The window procedure's work for one of this window's popups: a result, or empty to leave the
  // message to the system's default handling.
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

  // The popup on one monitor, covering exactly that monitor and showing its part of the picture:
  // a window over several monitors is not shown over all of them everywhere (Wine 10 puts one
  // that contains a whole monitor on that monitor alone).
  struct MonitorWindow {
    WindowHandle handle;
    // The monitor, in the window's pixels from the virtual screen's top-left corner.
    Rect part;
  };

  // One handler for each message the window answers; empty leaves it to the system.
  std::optional<std::intptr_t> OnSetCursor(std::intptr_t lParam);
  std::optional<std::intptr_t> OnKeyDown(unsigned message, std::uintptr_t key);
  std::optional<std::intptr_t> OnButtonDown(HWND__* window, unsigned message, std::intptr_t lParam);
  std::optional<std::intptr_t> OnActivate(HWND__* window, std::uintptr_t wParam,
                                          std::intptr_t lParam);
  std::optional<std::intptr_t> OnTakeForegroundBack();
  std::optional<std::intptr_t> OnDpiChanged(HWND__* window, std::uintptr_t wParam);
  std::optional<std::intptr_t> OnPaint(HWND__* window);
  std::optional<std::intptr_t> OnClose();
  std::optional<std::intptr_t> OnDestroy();

  // The popup on the primary monitor: the one given the keyboard when the window shows, and
  // whose monitor's scale the window takes.
  HWND__* Primary() const { return windows_.front().handle.get(); }
  // Whether `window` is one of this window's popups; a popup of its own taking the foreground
  // from another (a press on another monitor) is no other program's.
  bool IsOurs(HWND__* window) const;
  // The part of the picture `window` shows; the whole picture for no popup of ours.
  Rect PartOf(HWND__* window) const;

  // The gun sight at the display's scale, as the window's pointer.
  void MakePointer();
  // Back on top and in front; if the system refuses, or another window keeps taking it, the
  // window asks to close: the picture never stays over a window that gets the keys.
  void TakeForegroundBack();
  // Draws the frame's layers into `dc` within `area`, the bottom one unless `overBottom`.
  void Draw(HDC__* dc, const Frame& frame, const Rect& area, bool overBottom = false) const;
  std::vector<DrawnLayer> LayersOf(const Frame& frame) const;
  BitmapHandle NewBitmap(HDC__* like) const;

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  // Every monitor, in the window's pixels from its top-left corner, in the system's order.
  std::vector<Rect> monitors_;
  float scale_ = 1.0f;
  bool shown_ = false;
  bool destroying_ = false;
  // When the foreground was last taken back, and how often in a row.
  std::chrono::steady_clock::time_point retaken_{};
  int retakes_ = 0;
  bool refocus_ = false;
  // The popup of ours that last had the keyboard: the one the keyboard is taken back to.
  HWND__* keyboard_ = nullptr;
  std::uint64_t serials_ = 0;
  std::function<void()> frameShown_;
  std::function<void(std::string_view)> warn_;
  std::vector<std::uint8_t> pointerIcon_;
  // Declared in the order they are needed: the class uses the icon, the popups their class and
  // their owner.
  IconHandle icon_;
  IconHandle pointer_;
  std::optional<WindowClass> class_;
  // A hidden window that owns the shown ones: an owned window gets no task-bar button, and,
  // unlike a tool window, is given the keyboard by window managers (under Wine) when it shows.
  WindowHandle owner_;
  // The primary monitor's first.
  std::vector<MonitorWindow> windows_;
  // What the window shows now, the whole virtual screen, re-drawn from here whenever the system
  // asks for a repaint, and the layers it was drawn from.
  BitmapHandle back_;
  // Holds back_ selected; declared after it, so it goes first.
  MemoryDcHandle backDc_;
  // Draws composed frames into the background.
  MemoryDcHandle composeDc_;
  std::optional<std::vector<DrawnLayer>> shownLayers_;
  std::deque<Event> events_;
};

}  // namespace riddled::platform::win32
