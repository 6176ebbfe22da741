// The program's window over Win32.
#include "platform/win32/Win32Window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/PlatformError.h"
#include "platform/TextStyle.h"
#include "platform/formats/EnlargeIcon.h"
#include "platform/win32/Report.h"
#include "platform/win32/SystemFunction.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/VirtualScreen.h"
#include "platform/win32/Win32Picture.h"

namespace riddled::platform::win32 {

namespace {

// The dots per inch of a display at scale 1.
constexpr int kPlainDpi = 96;

// Posted to the window itself, so that the foreground is taken back once the system has
// finished handing it to the other window.
constexpr UINT kTakeForegroundBack = WM_APP + 1;

// A switch the user made with the system's keys (Alt+Tab, the Windows key) happens within a
// moment of the key going down; a window that takes the foreground later stole it.
constexpr auto kShortcutMoment = std::chrono::seconds(1);
// Taken back at most this often: two programs that each insist on the foreground would
// otherwise hand it back and forth for ever. The other one keeps it then.
constexpr auto kRetakePause = std::chrono::milliseconds(500);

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
// The program declares itself aware of each monitor's own (riddled.manifest), so the system
// neither scales its window nor tells it a make-believe size.
int DpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
    if (auto function = FindFunction<GetDpiForWindowFunction>(user, "GetDpiForWindow")) {
      if (const UINT dpi = function(window); dpi != 0) {
        return static_cast<int>(dpi);
      }
    }
  }
  WindowDc screen(nullptr);
  const int dpi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : kPlainDpi;
}

float ScaleOfDpi(int dpi) { return LayoutScale(static_cast<float>(dpi) / kPlainDpi); }

bool IsShortcutKey(WPARAM key) {
  return key == VK_MENU || key == VK_LMENU || key == VK_RMENU || key == VK_CONTROL ||
         key == VK_LCONTROL || key == VK_RCONTROL || key == VK_LWIN || key == VK_RWIN;
}

std::wstring ClassNameFor(const void* owner) {
  // One class per window, so that two windows (in the tests) never share an icon or pointer.
  wchar_t name[48];
  std::swprintf(name, 48, L"riddled.%p", owner);
  return name;
}

}  // namespace

Win32Window::WindowClass::WindowClass(std::wstring name, HICON icon) : name_(std::move(name)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // No CS_DBLCLKS: a quick second press is a second shot, not a double-click.
  windowClass.style = 0;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = icon;
  windowClass.hIconSm = icon;
  // The pointer is set once the window knows its display's scale (MakePointer).
  windowClass.hCursor = nullptr;
  // No background brush: every pixel is painted from the frame, so nothing flashes first.
  windowClass.hbrBackground = nullptr;
  windowClass.lpszClassName = name_.c_str();
  if (!RegisterClassExW(&windowClass)) {
    throw PlatformError("failed to register the window class", LastErrorText("RegisterClassExW"));
  }
}

Win32Window::WindowClass::~WindowClass() {
  UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
}

Win32Window::Win32Window(const WindowSettings& settings)
    : pointerIcon_(settings.pointer.begin(), settings.pointer.end()) {
  const std::optional<Rect> screen = VirtualScreen();
  if (!screen) {
    Fail("failed to find the screen's size", "the system reports no monitor");
  }
  left_ = screen->x;
  top_ = screen->y;
  width_ = screen->width;
  height_ = screen->height;
  for (Rect monitor : MonitorRects()) {
    monitor.x -= left_;
    monitor.y -= top_;
    monitors_.push_back(monitor);
  }
  try {
    icon_ = MakeIcon(settings.icon);
    class_.emplace(ClassNameFor(this), icon_.get());
  } catch (const PlatformError& error) {
    Fail(error.What(), error.Why());
  }
  // A popup has no border or caption; a tool window has no task-bar button; a topmost window
  // stays above every window that is not.
  window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, class_->Name().c_str(),
                                WideFromUtf8(settings.caption).c_str(), WS_POPUP, left_, top_,
                                width_, height_, nullptr, nullptr, GetModuleHandleW(nullptr),
                                this));
  if (!window_) {
    Fail("failed to create the window", LastErrorText("CreateWindowExW"));
  }
  SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
  SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
  scale_ = ScaleOfDpi(DpiOf(window_.get()));
  try {
    MakePointer();
  } catch (const PlatformError& error) {
    Fail(error.What(), error.Why());
  }
}

Win32Window::~Win32Window() {
  destroying_ = true;
  if (window_ && shown_) {
    // Shrunk before it is destroyed, so that the desktop and the keyboard are back at once:
    // Wine without a window manager waits 2 s for one before it hides or destroys a window (or
    // moves it off the screen), and keeps it on the screen meanwhile. Shrinking costs no wait.
    SetWindowPos(window_.get(), nullptr, left_, top_, 1, 1,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
}

void Win32Window::MakePointer() {
  // An icon used as a pointer has its hot spot at its centre.
  IconHandle pointer = MakeIcon(formats::EnlargeIcon(pointerIcon_, scale_));
  if (window_) {
    SetClassLongPtrW(window_.get(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(pointer.get()));
  }
  // The new one is shown before the old one goes.
  if (shown_) {
    SetCursor(pointer.get());
  }
  pointer_ = std::move(pointer);
}

void Win32Window::TakeForegroundBack() {
  const auto now = std::chrono::steady_clock::now();
  if (now - shortcutKey_ < kShortcutMoment || now - retaken_ < kRetakePause) {
    return;
  }
  retaken_ = now;
  SetWindowPos(window_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(window_.get());
  SetFocus(window_.get());
}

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
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // With Alt held a key comes as a system key: Alt+Escape ends the program like Escape.
      Event event;
      event.kind = Event::Kind::KeyDown;
      // Virtual-key codes are the codes the forms layer reports.
      event.keyCode = static_cast<int>(wParam);
      event.modifiers = CurrentModifiers();
      events_.push_back(event);
      if (IsShortcutKey(wParam)) {
        shortcutKey_ = std::chrono::steady_clock::now();
      }
      // Every other system key goes on to the system, whose shortcuts (Alt+F4, Alt+Tab) stay
      // the user's own.
      if (message == WM_SYSKEYDOWN && wParam != VK_ESCAPE) {
        return std::nullopt;
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Another window took the foreground: taken back once the switch is over, unless it was
      // the user's own doing.
      if (LOWORD(wParam) == WA_INACTIVE && shown_ && !destroying_) {
        PostMessageW(window, kTakeForegroundBack, 0, 0);
      }
      return std::nullopt;
    case kTakeForegroundBack:
      if (shown_ && !destroying_ && GetForegroundWindow() != window) {
        TakeForegroundBack();
      }
      return 0;
    case WM_DPICHANGED:
      // The user changed the display's scale. The window stays over the virtual screen, rather
      // than taking the rectangle the system suggests for a window that moved to a monitor.
      scale_ = ScaleOfDpi(LOWORD(wParam));
      try {
        MakePointer();
      } catch (const PlatformError&) {
        // The gun sight keeps its old size.
      }
      InvalidateRect(window, nullptr, FALSE);
      return 0;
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
    Fail("failed to read the screen", LastErrorText("GetDC"));
  }
  BitmapHandle bitmap;
  try {
    bitmap = NewBitmap(screen.Get());
  } catch (const PlatformError& error) {
    Fail(error.What(), error.Why());
  }
  MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
  if (!dc) {
    Fail("failed to read the screen", LastErrorText("CreateCompatibleDC"));
  }
  {
    Selection selected(dc.get(), bitmap.get());
    // One copy of the whole virtual screen, every monitor: the pointer is not among its pixels,
    // other windows are.
    if (!BitBlt(dc.get(), 0, 0, width_, height_, screen.Get(), left_, top_, SRCCOPY | CAPTUREBLT)) {
      Fail("failed to read the screen", LastErrorText("BitBlt"));
    }
  }
  return std::make_unique<BitmapPicture>(std::move(bitmap), width_, height_);
}

PixelPoint Win32Window::ShownPlace(PixelPoint point) const {
  return PlaceOnAMonitor(monitors_, point);
}

void Win32Window::Show() {
  // Placed over the virtual screen explicitly: a maximize covers one monitor only, and is not
  // always carried out (Wine without a window manager keeps the created size).
  SetWindowPos(window_.get(), HWND_TOPMOST, left_, top_, width_, height_,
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
    throw PlatformError("failed to make room for the window's picture",
                        LastErrorText("CreateCompatibleBitmap"));
  }
  return bitmap;
}

void Win32Window::Draw(HDC dc, const Frame& frame) const {
  PatBlt(dc, 0, 0, width_, height_, BLACKNESS);
  for (const Layer& layer : frame) {
    const auto& picture = static_cast<const Win32Picture&>(*layer.picture);
    const Rect shown = layer.Shown(scale_);
    if (shown.Empty()) {
      continue;
    }
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, shown.x, shown.y, shown.x + shown.width, shown.y + shown.height);
    picture.DrawInto(dc, layer.x, layer.y, scale_);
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
    throw PlatformError("failed to compose the window's picture",
                        LastErrorText("CreateCompatibleDC"));
  }
  {
    Selection selected(dc.get(), bitmap.get());
    Draw(dc.get(), frame);
  }
  return std::make_unique<BitmapPicture>(std::move(bitmap), width_, height_);
}

PicturePtr Win32Window::LoadPicture(std::span<const std::uint8_t> ico) {
  try {
    return std::make_unique<IconPicture>(ico, scale_);
  } catch (const PlatformError& error) {
    Fail(error.What(), error.Why());
  }
}

PicturePtr Win32Window::RenderText(std::string_view text, const TextStyle& style, int wrapWidth) {
  // At the display's scale, as every other measure: 21.75 points are 29 pixels at 96 dots per
  // inch and 44 at 144.
  const int pixels = FontPixels(style.font, scale_);
  const std::wstring face = WideFromUtf8(style.font.name);
  // Without smoothing: the credit line is drawn again over its own copy in the background after
  // every shot, and smoothed edges blended over themselves would thicken shot by shot.
  FontHandle font(CreateFontW(
      -pixels, 0, 0, 0, style.font.bold ? FW_BOLD : FW_NORMAL, style.font.italic ? TRUE : FALSE,
      FALSE, FALSE, static_cast<DWORD>(style.font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
      NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  if (!font) {
    throw PlatformError("failed to find a font",
                        style.font.name + ": " + LastErrorText("CreateFontW"));
  }
  std::wstring letters = WideFromUtf8(text);
  WindowDc screen(nullptr);
  MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
  if (!dc) {
    throw PlatformError("failed to render text", LastErrorText("CreateCompatibleDC"));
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
