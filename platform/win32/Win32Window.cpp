// The program's window over Win32.
#include "platform/win32/Win32Window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/PlatformError.h"
#include "platform/win32/IconFile.h"
#include "platform/win32/Report.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Win32Picture.h"

namespace riddled::platform::win32 {

namespace {

constexpr int kPointsPerInch = 72;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    if (std::optional<std::intptr_t> result =
            self->HandleMessage(window, message, wParam, lParam)) {
      return static_cast<LRESULT>(*result);
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

IconHandle MakeIcon(std::span<const std::uint8_t> ico) {
  const IconImage image = FindIconImage(ico);
  // The system copies the bytes; it only takes them as writable by an old habit of its API.
  IconHandle icon(CreateIconFromResourceEx(const_cast<BYTE*>(image.data.data()),
                                           static_cast<DWORD>(image.data.size()), TRUE, 0x00030000,
                                           image.width, image.height, LR_DEFAULTCOLOR));
  if (!icon) {
    throw PlatformError("failed to decode an icon", LastErrorText());
  }
  return icon;
}

Modifiers CurrentModifiers() {
  return {.shift = GetKeyState(VK_SHIFT) < 0,
          .ctrl = GetKeyState(VK_CONTROL) < 0,
          .alt = GetKeyState(VK_MENU) < 0};
}

std::optional<MouseButton> ButtonOf(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
      return MouseButton::Left;
    case WM_RBUTTONDOWN:
      return MouseButton::Right;
    case WM_MBUTTONDOWN:
      return MouseButton::Middle;
    case WM_XBUTTONDOWN:
      return MouseButton::Other;
    default:
      return std::nullopt;
  }
}

// The monitor's dots per inch: its own on systems that keep one per monitor (Windows 10 and
// later, looked up at run time so the program still starts on older ones), else the system's.
int DpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
    // Through a pointer to a function of no arguments, the type that every other converts to.
    if (auto function = reinterpret_cast<GetDpiForWindowFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDpiForWindow")))) {
      if (const UINT dpi = function(window); dpi != 0) {
        return static_cast<int>(dpi);
      }
    }
  }
  WindowDc screen(nullptr);
  const int dpi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : 96;
}

std::wstring ClassNameFor(const void* owner) {
  // One class per window, so that two windows (in the tests) never share an icon or pointer.
  wchar_t name[48];
  std::swprintf(name, 48, L"riddled.%p", owner);
  return name;
}

}  // namespace

Win32Window::WindowClass::WindowClass(std::wstring name, HICON icon, HICON pointer)
    : name_(std::move(name)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // No CS_DBLCLKS: a quick second press is a second shot, not a double-click.
  windowClass.style = 0;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = icon;
  windowClass.hIconSm = icon;
  // An icon used as a pointer has its hot spot at its centre.
  windowClass.hCursor = pointer;
  // No background brush: every pixel is painted from the frame, so nothing flashes first.
  windowClass.hbrBackground = nullptr;
  windowClass.lpszClassName = name_.c_str();
  if (!RegisterClassExW(&windowClass)) {
    throw PlatformError("failed to register the window class", LastErrorText());
  }
}

Win32Window::WindowClass::~WindowClass() {
  UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
}

Win32Window::Win32Window(const WindowSettings& settings) {
  POINT pointer{0, 0};
  GetCursorPos(&pointer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    Fail("failed to find the display's size", LastErrorText());
  }
  left_ = monitor.rcMonitor.left;
  top_ = monitor.rcMonitor.top;
  width_ = monitor.rcMonitor.right - monitor.rcMonitor.left;
  height_ = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
  try {
    icon_ = MakeIcon(settings.icon);
    pointer_ = MakeIcon(settings.pointer);
  } catch (const PlatformError& error) {
    Fail(error.What(), error.Why());
  }
  try {
    class_.emplace(ClassNameFor(this), icon_.get(), pointer_.get());
  } catch (const PlatformError& error) {
    Fail(error.What(), error.Why());
  }
  // A popup has no border or caption; a tool window has no task-bar button.
  window_.reset(CreateWindowExW(
      WS_EX_TOOLWINDOW, class_->Name().c_str(), WideFromUtf8(settings.caption).c_str(), WS_POPUP,
      left_, top_, width_, height_, nullptr, nullptr, GetModuleHandleW(nullptr), this));
  if (!window_) {
    Fail("failed to create the window", LastErrorText());
  }
  SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
  SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
  dpi_ = DpiOf(window_.get());
}

Win32Window::~Win32Window() { destroying_ = true; }

void Win32Window::Fail(const std::string& what, const std::string& why) const {
  if (!shown_) {
    ReportStartFailure(what + ": " + why);
  }
  throw PlatformError(what, why);
}

std::optional<std::intptr_t> Win32Window::HandleMessage(HWND window, unsigned message,
                                                        std::uintptr_t wParam,
                                                        std::intptr_t lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(pointer_.get());
        return TRUE;
      }
      return std::nullopt;
    case WM_KEYDOWN: {
      Event event;
      event.kind = Event::Kind::KeyDown;
      // Virtual-key codes are the codes the forms layer reports.
      event.keyCode = static_cast<int>(wParam);
      event.modifiers = CurrentModifiers();
      events_.push_back(event);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: {
      Event event;
      event.kind = Event::Kind::MouseDown;
      event.button = *ButtonOf(message);
      event.modifiers = CurrentModifiers();
      event.x = GET_X_LPARAM(lParam);
      event.y = GET_Y_LPARAM(lParam);
      events_.push_back(event);
      // The extra buttons are the one kind whose handler must say it handled them.
      return message == WM_XBUTTONDOWN ? TRUE : 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (HDC dc = BeginPaint(window, &paint)) {
        if (back_) {
          MemoryDcHandle source(CreateCompatibleDC(dc));
          Selection selected(source.get(), back_.get());
          BitBlt(dc, 0, 0, width_, height_, source.get(), 0, 0, SRCCOPY);
        }
        EndPaint(window, &paint);
      }
      Event event;
      event.kind = Event::Kind::Exposed;
      events_.push_back(event);
      return 0;
    }
    case WM_CLOSE: {
      // The form decides; the window is destroyed with this object.
      Event event;
      event.kind = Event::Kind::Closed;
      events_.push_back(event);
      return 0;
    }
    case WM_DESTROY:
      // Destroyed by anyone but this object, the window is gone: the waiting loop must end.
      if (!destroying_) {
        PostQuitMessage(1);
      }
      return 0;
    default:
      return std::nullopt;
  }
}

PicturePtr Win32Window::CaptureScreen() {
  WindowDc screen(nullptr);
  if (!screen.Get()) {
    Fail("failed to read the screen", LastErrorText());
  }
  BitmapHandle bitmap = NewBitmap(screen.Get());
  MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
  if (!dc) {
    Fail("failed to read the screen", LastErrorText());
  }
  {
    Selection selected(dc.get(), bitmap.get());
    // A copy of the screen's pixels: the pointer is not among them, other windows are.
    if (!BitBlt(dc.get(), 0, 0, width_, height_, screen.Get(), left_, top_, SRCCOPY | CAPTUREBLT)) {
      Fail("failed to read the screen", LastErrorText());
    }
  }
  return std::make_unique<BitmapPicture>(std::move(bitmap), width_, height_);
}

void Win32Window::Show() {
  // Placed on the monitor explicitly: a maximize is not always carried out (Wine without a
  // window manager keeps the created size).
  SetWindowPos(window_.get(), HWND_TOP, left_, top_, width_, height_,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  // Without the focus the keyboard goes elsewhere, and Escape with it.
  SetForegroundWindow(window_.get());
  SetFocus(window_.get());
  shown_ = true;
}

std::optional<Event> Win32Window::NextEvent(bool wait) {
  for (;;) {
    if (!events_.empty()) {
      const Event event = events_.front();
      events_.pop_front();
      return event;
    }
    MSG message;
    if (wait) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) {
        return std::nullopt;
      }
    } else {
      if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        return std::nullopt;
      }
      if (message.message == WM_QUIT) {
        // Left for the waiting loop, which ends on it.
        PostQuitMessage(static_cast<int>(message.wParam));
        return std::nullopt;
      }
    }
    DispatchMessageW(&message);
  }
}

BitmapHandle Win32Window::NewBitmap(HDC like) const {
  BitmapHandle bitmap(CreateCompatibleBitmap(like, width_, height_));
  if (!bitmap) {
    throw PlatformError("failed to make room for the window's picture", LastErrorText());
  }
  return bitmap;
}

void Win32Window::Draw(HDC dc, const Frame& frame) const {
  PatBlt(dc, 0, 0, width_, height_, BLACKNESS);
  for (const Layer& layer : frame) {
    const auto& picture = static_cast<const Win32Picture&>(*layer.picture);
    const Rect shown = layer.Shown();
    if (shown.Empty()) {
      continue;
    }
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, shown.x, shown.y, shown.x + shown.width, shown.y + shown.height);
    picture.DrawInto(dc, layer.x, layer.y);
    RestoreDC(dc, saved);
  }
}

void Win32Window::Present(const Frame& frame) {
  WindowDc target(window_.get());
  if (!target.Get()) {
    return;
  }
  if (!back_) {
    back_ = NewBitmap(target.Get());
  }
  MemoryDcHandle dc(CreateCompatibleDC(target.Get()));
  if (!dc) {
    return;
  }
  Selection selected(dc.get(), back_.get());
  // Drawn whole off screen and then copied at once, so no frame ever shows half drawn.
  Draw(dc.get(), frame);
  BitBlt(target.Get(), 0, 0, width_, height_, dc.get(), 0, 0, SRCCOPY);
  GdiFlush();
}

PicturePtr Win32Window::Compose(const Frame& frame) {
  WindowDc screen(nullptr);
  BitmapHandle bitmap = NewBitmap(screen.Get());
  MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
  if (!dc) {
    throw PlatformError("failed to compose the window's picture", LastErrorText());
  }
  {
    Selection selected(dc.get(), bitmap.get());
    Draw(dc.get(), frame);
  }
  return std::make_unique<BitmapPicture>(std::move(bitmap), width_, height_);
}

PicturePtr Win32Window::LoadPicture(std::span<const std::uint8_t> ico) {
  try {
    const IconImage image = FindIconImage(ico);
    return std::make_unique<IconPicture>(MakeIcon(ico), image.width, image.height);
  } catch (const PlatformError& error) {
    Fail(error.What(), error.Why());
  }
}

PicturePtr Win32Window::RenderText(std::string_view text, const TextStyle& style, int wrapWidth) {
  // The size in points at the monitor's own resolution, so the letters keep their size on a
  // scaled display: 21.75 points are 29 pixels at 96 dots per inch.
  const int pixels = static_cast<int>(std::lround(style.font.points * static_cast<float>(dpi_) /
                                                  static_cast<float>(kPointsPerInch)));
  const std::wstring face = WideFromUtf8(style.font.name);
  // Without smoothing: the credit line is drawn again over its own copy in the background after
  // every shot, and smoothed edges blended over themselves would thicken shot by shot.
  FontHandle font(CreateFontW(
      -pixels, 0, 0, 0, style.font.bold ? FW_BOLD : FW_NORMAL, style.font.italic ? TRUE : FALSE,
      FALSE, FALSE, static_cast<DWORD>(style.font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
      NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  if (!font) {
    throw PlatformError("failed to find a font", style.font.name + ": " + LastErrorText());
  }
  std::wstring letters = WideFromUtf8(text);
  WindowDc screen(nullptr);
  MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
  if (!dc) {
    throw PlatformError("failed to render text", LastErrorText());
  }
  RECT box{0, 0, wrapWidth, 0};
  {
    Selection selected(dc.get(), font.get());
    DrawTextW(dc.get(), letters.c_str(), static_cast<int>(letters.size()), &box,
              TextLayoutFlags() | DT_CALCRECT);
  }
  return std::make_unique<TextPicture>(std::move(letters), std::move(font), style.colour,
                                       std::max(wrapWidth, static_cast<int>(box.right)),
                                       static_cast<int>(box.bottom));
}

}  // namespace riddled::platform::win32
