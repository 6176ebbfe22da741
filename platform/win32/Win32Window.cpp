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

// The foreground is taken back once the system has finished handing it to the other window,
// and the window's own showing anew has settled: a while after the last change.
constexpr UINT_PTR kForegroundTimer = 1;
constexpr UINT kForegroundSettles = 100;  // ms

// Two programs that each insist on the foreground would hand it back and forth for ever: after
// this many retakes close together the other one keeps it, and the picture goes.
constexpr int kMostRetakes = 3;
constexpr auto kRetakesTogether = std::chrono::seconds(2);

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
    Fail("failed to register the window class", "RegisterClassExW");
  }
}

Win32Window::WindowClass::~WindowClass() {
  UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
}

Win32Window::Win32Window(const WindowSettings& settings, std::function<void()> shown,
                         std::function<void(std::string_view)> warn)
    : frameShown_(std::move(shown)),
      warn_(std::move(warn)),
      pointerIcon_(settings.pointer.begin(), settings.pointer.end()) {
  const std::optional<Rect> screen = VirtualScreen();
  if (!screen) {
    throw PlatformError("failed to find the screen's size", "the system reports no monitor");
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
  icon_ = MakeIcon(settings.icon);
  class_.emplace(ClassNameFor(this), icon_.get());
  owner_.reset(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr));
  if (!owner_) {
    Fail("failed to create the window", "CreateWindowExW");
  }
  // The primary monitor, which starts the desktop's coordinates, first; a monitor listed twice
  // (mirrored) gets one popup. Without any monitor listed, one popup covers the virtual screen.
  std::vector<Rect> parts;
  for (const Rect& monitor : monitors_) {
    if (!monitor.Empty() && std::find(parts.begin(), parts.end(), monitor) == parts.end()) {
      parts.push_back(monitor);
    }
  }
  if (parts.empty()) {
    parts.push_back({0, 0, width_, height_});
  }
  std::stable_partition(parts.begin(), parts.end(),
                        [this](const Rect& part) { return part.Contains(-left_, -top_); });
  const std::wstring caption = WideFromUtf8(settings.caption);
  for (const Rect& part : parts) {
    // A popup has no border or caption; a topmost window stays above every window that is not.
    WindowHandle window(CreateWindowExW(WS_EX_TOPMOST, class_->Name().c_str(), caption.c_str(),
                                        WS_POPUP, left_ + part.x, top_ + part.y, part.width,
                                        part.height, owner_.get(), nullptr,
                                        GetModuleHandleW(nullptr), this));
    if (!window) {
      Fail("failed to create the window", "CreateWindowExW");
    }
    SendMessageW(window.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
    SendMessageW(window.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
    windows_.push_back({std::move(window), part});
  }
  keyboard_ = Primary();
  scale_ = ScaleOfDpi(DpiOf(Primary()));
  MakePointer();
}

Win32Window::~Win32Window() {
  destroying_ = true;
  if (shown_) {
    // Shrunk before they are destroyed, so that the desktop and the keyboard are back at once:
    // Wine without a window manager waits 2 s for one before it hides or destroys a window (or
    // moves it off the screen), and keeps it on the screen meanwhile. Shrinking costs no wait.
    for (const MonitorWindow& window : windows_) {
      if (window.handle) {
        SetWindowPos(window.handle.get(), nullptr, left_ + window.part.x, top_ + window.part.y, 1,
                     1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      }
    }
  }
  // One at a time, the primary monitor's last: each is out of the list while it is destroyed, so
  // the messages its destruction brings find only live popups.
  while (!windows_.empty()) {
    const MonitorWindow last = std::move(windows_.back());
    windows_.pop_back();
  }
}

bool Win32Window::IsOurs(HWND window) const {
  return window != nullptr &&
         std::any_of(windows_.begin(), windows_.end(),
                     [window](const MonitorWindow& ours) { return ours.handle.get() == window; });
}

Rect Win32Window::PartOf(HWND window) const {
  for (const MonitorWindow& ours : windows_) {
    if (ours.handle.get() == window) {
      return ours.part;
    }
  }
  return {0, 0, width_, height_};
}

void Win32Window::MakePointer() {
  // An icon used as a pointer has its hot spot at its centre.
  IconHandle pointer = MakeIcon(formats::EnlargeIcon(pointerIcon_, scale_));
  // The class's pointer: every popup of the window has it.
  if (!windows_.empty()) {
    SetClassLongPtrW(Primary(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(pointer.get()));
  }
  // The new one is shown before the old one goes.
  if (shown_) {
    SetCursor(pointer.get());
  }
  pointer_ = std::move(pointer);
}

void Win32Window::TakeForegroundBack() {
  // Counted from the end of the last retake: showing anew may itself take a while (Wine
  // without a window manager waits for one before it hides a window).
  if (std::chrono::steady_clock::now() - retaken_ > kRetakesTogether) {
    retakes_ = 0;
  }
  const HWND window = keyboard_;
  bool taken = ++retakes_ <= kMostRetakes;
  if (taken) {
    // The other monitors' popups back on top of whatever came up over them.
    for (const MonitorWindow& other : windows_) {
      if (other.handle.get() != window) {
        SetWindowPos(other.handle.get(), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
    // Shown anew: a window manager (under Wine) gives the keyboard to a window that shows, but
    // leaves it with the other window, hidden beneath, when the foreground alone comes back.
    ShowWindow(window, SW_HIDE);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // The system may refuse (its rules for who may take the foreground, a locked session).
    taken = SetForegroundWindow(window) && IsOurs(GetForegroundWindow());
    retaken_ = std::chrono::steady_clock::now();
  }
  if (!taken) {
    if (warn_) {
      warn_("another window took the keyboard; giving the screen back");
    }
    events_.push_back(ClosedEvent());
    return;
  }
  SetFocus(window);
  // The keyboard is handed over again once the window is surely on the screen: the system may
  // have handed it over while the window was still on its way there (Wine's virtual desktop),
  // where it does not take.
  refocus_ = true;
  SetTimer(Primary(), kForegroundTimer, kForegroundSettles, nullptr);
}

std::optional<std::intptr_t> Win32Window::HandleMessage(HWND window, unsigned message,
                                                        std::uintptr_t wParam,
                                                        std::intptr_t lParam) {
  // While the first popup is being made there is none to speak of yet: the system's defaults.
  if (windows_.empty()) {
    return std::nullopt;
  }
  switch (message) {
    case WM_SETCURSOR:
      return OnSetCursor(lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return OnKeyDown(message, wParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      return OnButtonDown(window, message, lParam);
    case WM_ACTIVATE:
      return OnActivate(window, wParam, lParam);
    case WM_TIMER:
      return wParam == kForegroundTimer ? OnTakeForegroundBack() : std::nullopt;
    case WM_DPICHANGED:
      return OnDpiChanged(window, wParam);
    case WM_ERASEBKGND:
      // Every pixel is painted from the frame.
      return 1;
    case WM_PAINT:
      return OnPaint(window);
    case WM_CLOSE:
      return OnClose();
    case WM_DESTROY:
      return OnDestroy();
    default:
      return std::nullopt;
  }
}

std::optional<std::intptr_t> Win32Window::OnSetCursor(std::intptr_t lParam) {
  if (LOWORD(lParam) != HTCLIENT) {
    return std::nullopt;
  }
  SetCursor(pointer_.get());
  return TRUE;
}

std::optional<std::intptr_t> Win32Window::OnKeyDown(unsigned message, std::uintptr_t key) {
  // Virtual-key codes are the codes the forms layer reports. With Alt held a key comes as a
  // system key: Alt+Escape ends the program like Escape.
  events_.push_back(KeyDownEvent(static_cast<int>(key), CurrentModifiers()));
  // Every other system key goes on to the system, whose shortcuts (Alt+F4) stay the user's own.
  if (message == WM_SYSKEYDOWN && key != VK_ESCAPE) {
    return std::nullopt;
  }
  return 0;
}

std::optional<std::intptr_t> Win32Window::OnButtonDown(HWND window, unsigned message,
                                                       std::intptr_t lParam) {
  // A press on any monitor's popup is at its place in the one picture.
  const Rect part = PartOf(window);
  events_.push_back(MouseDownEvent(part.x + GET_X_LPARAM(lParam), part.y + GET_Y_LPARAM(lParam),
                                   *ButtonOf(message), CurrentModifiers()));
  // The extra buttons are the one kind whose handler must say it handled them.
  return message == WM_XBUTTONDOWN ? TRUE : 0;
}

std::optional<std::intptr_t> Win32Window::OnActivate(HWND window, std::uintptr_t wParam,
                                                     std::intptr_t lParam) {
  if (LOWORD(wParam) != WA_INACTIVE) {
    keyboard_ = window;
    return std::nullopt;
  }
  // Another window took the foreground (a message box, the task switch, a window manager):
  // looked at again once the switch is over. Each change starts the wait anew. Another popup of
  // ours taking it (a press on another monitor) keeps the keyboard with the picture.
  if (shown_ && !destroying_ && !IsOurs(reinterpret_cast<HWND>(lParam))) {
    SetTimer(Primary(), kForegroundTimer, kForegroundSettles, nullptr);
  }
  return std::nullopt;
}

std::optional<std::intptr_t> Win32Window::OnTakeForegroundBack() {
  KillTimer(Primary(), kForegroundTimer);
  if (!shown_ || destroying_) {
    return 0;
  }
  if (!IsOurs(GetForegroundWindow())) {
    TakeForegroundBack();
  } else if (refocus_) {
    refocus_ = false;
    SetFocus(nullptr);
    SetFocus(keyboard_);
  }
  return 0;
}

std::optional<std::intptr_t> Win32Window::OnDpiChanged(HWND window, std::uintptr_t wParam) {
  // The popups stay over their monitors, rather than taking the rectangle the system suggests
  // for a window that moved to another. The layout follows the primary monitor's scale.
  if (window != Primary()) {
    return 0;
  }
  // The user changed the display's scale.
  scale_ = ScaleOfDpi(LOWORD(wParam));
  try {
    MakePointer();
  } catch (const PlatformError&) {
    // The gun sight keeps its old size.
  }
  // Everything is laid out and drawn again.
  shownLayers_.reset();
  for (const MonitorWindow& ours : windows_) {
    InvalidateRect(ours.handle.get(), nullptr, FALSE);
  }
  return 0;
}

std::optional<std::intptr_t> Win32Window::OnPaint(HWND window) {
  PAINTSTRUCT paint;
  if (HDC dc = BeginPaint(window, &paint)) {
    if (backDc_) {
      const Rect part = PartOf(window);
      const RECT& lost = paint.rcPaint;
      BitBlt(dc, lost.left, lost.top, lost.right - lost.left, lost.bottom - lost.top, backDc_.get(),
             part.x + lost.left, part.y + lost.top, SRCCOPY);
    }
    EndPaint(window, &paint);
  }
  // What could not be copied back is drawn again by the form.
  events_.push_back(ExposedEvent());
  return 0;
}

std::optional<std::intptr_t> Win32Window::OnClose() {
  // The form decides; the window is destroyed with this object.
  events_.push_back(ClosedEvent());
  return 0;
}

std::optional<std::intptr_t> Win32Window::OnDestroy() {
  // Destroyed by anyone but this object, the window is gone: the waiting loop must end.
  if (!destroying_) {
    PostQuitMessage(1);
  }
  return 0;
}

PicturePtr Win32Window::CaptureScreen() {
  WindowDc screen(nullptr);
  if (!screen.Get()) {
    Fail("failed to read the screen", "GetDC");
  }
  BitmapHandle bitmap = NewBitmap(screen.Get());
  MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
  if (!dc) {
    Fail("failed to read the screen", "CreateCompatibleDC");
  }
  {
    Selection selected(dc.get(), bitmap.get());
    // One copy of the whole virtual screen, every monitor: the pointer is not among its pixels,
    // other windows are.
    if (!BitBlt(dc.get(), 0, 0, width_, height_, screen.Get(), left_, top_, SRCCOPY | CAPTUREBLT)) {
      Fail("failed to read the screen", "BitBlt");
    }
  }
  return std::make_unique<BitmapPicture>(std::move(bitmap), width_, height_, ++serials_);
}

PixelPoint Win32Window::ShownPlace(PixelPoint point) const {
  return PlaceOnAMonitor(monitors_, point);
}

void Win32Window::Show() {
  // Each placed over its monitor explicitly: a maximize is not always carried out (Wine without
  // a window manager keeps the created size). The primary one last, so that it is the one
  // activated, on top, with the keyboard.
  for (auto window = windows_.rbegin(); window != windows_.rend(); ++window) {
    const bool primary = window->handle.get() == Primary();
    SetWindowPos(window->handle.get(), HWND_TOPMOST, left_ + window->part.x, top_ + window->part.y,
                 window->part.width, window->part.height,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED | (primary ? 0 : SWP_NOACTIVATE));
  }
  // Without the focus the keyboard goes elsewhere, and Escape with it.
  SetForegroundWindow(Primary());
  SetFocus(Primary());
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
      if (frameShown_) {
        frameShown_();
      }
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
    Fail("failed to make room for the window's picture", "CreateCompatibleBitmap");
  }
  return bitmap;
}

std::vector<DrawnLayer> Win32Window::LayersOf(const Frame& frame) const {
  std::vector<DrawnLayer> layers;
  layers.reserve(frame.size());
  for (const Layer& layer : frame) {
    layers.push_back(
        {static_cast<const Win32Picture*>(layer.picture)->Serial(), layer.Shown(scale_)});
  }
  return layers;
}

void Win32Window::Draw(HDC dc, const Frame& frame, const Rect& area, bool overBottom) const {
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.x, area.y, area.x + area.width, area.y + area.height);
  if (!overBottom) {
    // The window's own colour, where no picture covers it.
    PatBlt(dc, area.x, area.y, area.width, area.height, BLACKNESS);
  }
  for (std::size_t index = overBottom ? 1 : 0; index < frame.size(); ++index) {
    const Layer& layer = frame[index];
    const Rect shown = Intersection(layer.Shown(scale_), area);
    if (shown.Empty()) {
      continue;
    }
    const int layerSaved = SaveDC(dc);
    IntersectClipRect(dc, shown.x, shown.y, shown.x + shown.width, shown.y + shown.height);
    static_cast<const Win32Picture&>(*layer.picture).DrawInto(dc, layer.x, layer.y, scale_, shown);
    RestoreDC(dc, layerSaved);
  }
  RestoreDC(dc, saved);
}

void Win32Window::Present(const Frame& frame) {
  std::vector<DrawnLayer> layers = LayersOf(frame);
  // The window still shows the last frame: only where this one differs is it drawn and shown
  // again. A shot changes two small squares, not the screen.
  const Rect screen{0, 0, width_, height_};
  std::vector<Rect> changed;
  if (shownLayers_ && shownLayers_->size() == layers.size()) {
    for (std::size_t index = 0; index < layers.size(); ++index) {
      const DrawnLayer& before = (*shownLayers_)[index];
      const DrawnLayer& now = layers[index];
      if (before == now) {
        continue;
      }
      const auto* bitmap = dynamic_cast<const BitmapPicture*>(frame[index].picture);
      if (before.rect == now.rect && bitmap && bitmap->Parent() == before.serial) {
        for (Rect rect : bitmap->Changed()) {
          rect.x += frame[index].x;
          rect.y += frame[index].y;
          changed.push_back(rect);
        }
      } else {
        changed.push_back(before.rect);
        changed.push_back(now.rect);
      }
    }
  } else {
    changed.push_back(screen);
  }
  std::vector<Rect> visible;
  for (const Rect& rect : changed) {
    const Rect clipped = Intersection(rect, screen);
    // A hole's old place is both where the background changed and where the hole was.
    if (!clipped.Empty() && std::find(visible.begin(), visible.end(), clipped) == visible.end()) {
      visible.push_back(clipped);
    }
  }
  shownLayers_ = std::move(layers);
  if (visible.empty()) {
    if (frameShown_) {
      frameShown_();
    }
    return;
  }
  if (!backDc_) {
    // Made once, the bitmap selected for the window's life: a shot makes no device context.
    WindowDc like(Primary());
    if (!like.Get()) {
      Fail("failed to show the window's picture", "GetDC");
    }
    back_ = NewBitmap(like.Get());
    backDc_.reset(CreateCompatibleDC(like.Get()));
    if (!backDc_) {
      Fail("failed to show the window's picture", "CreateCompatibleDC");
    }
    SelectObject(backDc_.get(), back_.get());
  }
  HDC dc = backDc_.get();
  // Drawn off screen first, then copied at once, so no frame ever shows half drawn: each
  // monitor's popup gets what changed in its part.
  for (const Rect& rect : visible) {
    Draw(dc, frame, rect);
  }
  for (const MonitorWindow& window : windows_) {
    std::optional<WindowDc> target;
    for (const Rect& rect : visible) {
      const Rect shown = Intersection(rect, window.part);
      if (shown.Empty()) {
        continue;
      }
      if (!target) {
        target.emplace(window.handle.get());
        if (!target->Get()) {
          Fail("failed to show the window's picture", "GetDC");
        }
      }
      if (!BitBlt(target->Get(), shown.x - window.part.x, shown.y - window.part.y, shown.width,
                  shown.height, dc, shown.x, shown.y, SRCCOPY)) {
        Fail("failed to show the window's picture", "BitBlt");
      }
    }
  }
  GdiFlush();
  if (frameShown_) {
    frameShown_();
  }
}

PicturePtr Win32Window::Compose(const Frame& frame) {
  if (!composeDc_) {
    WindowDc screenDc(nullptr);
    composeDc_.reset(CreateCompatibleDC(screenDc.Get()));
    if (!composeDc_) {
      Fail("failed to compose the window's picture", "CreateCompatibleDC");
    }
  }
  HDC__* dc = composeDc_.get();
  const Rect screen{0, 0, width_, height_};
  const auto* bottom =
      frame.empty() ? nullptr : dynamic_cast<const BitmapPicture*>(frame.front().picture);
  if (!bottom || frame.front().x != 0 || frame.front().y != 0 ||
      frame.front().Shown(scale_) != screen) {
    WindowDc screenDc(nullptr);
    BitmapHandle bitmap = NewBitmap(screenDc.Get());
    {
      Selection selected(dc, bitmap.get());
      Draw(dc, frame, screen);
    }
    return std::make_unique<BitmapPicture>(std::move(bitmap), width_, height_, ++serials_);
  }
  std::vector<DrawnLayer> over = LayersOf(frame);
  over.erase(over.begin());
  // Layers at the top that the bottom picture already has at the top, in the same order, are
  // drawn over their own copy, which changes nothing (no picture here blends), except where
  // another layer's square is drawn again anyway: the credit line, on every shot after the first.
  std::size_t unchanged = 0;
  const std::vector<DrawnLayer>& before = bottom->DrawnOver();
  while (unchanged < over.size() && unchanged < before.size() &&
         over[over.size() - 1 - unchanged] == before[before.size() - 1 - unchanged]) {
    ++unchanged;
  }
  std::vector<Rect> changed;
  {
    Selection selected(dc, bottom->Bitmap());
    for (std::size_t index = 0; index + unchanged < over.size(); ++index) {
      const Rect rect = Intersection(over[index].rect, screen);
      if (!rect.Empty()) {
        Draw(dc, frame, rect, true);
        changed.push_back(rect);
      }
    }
  }
  return std::make_unique<BitmapPicture>(*bottom, std::move(over), std::move(changed), ++serials_);
}

PicturePtr Win32Window::LoadPicture(std::span<const std::uint8_t> ico) {
  return std::make_unique<IconPicture>(ico, scale_, ++serials_);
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
    Fail("failed to render text", "CreateCompatibleDC");
  }
  RECT box{0, 0, wrapWidth, 0};
  {
    Selection selected(dc.get(), font.get());
    DrawTextW(dc.get(), letters.c_str(), static_cast<int>(letters.size()), &box,
              TextLayoutFlags() | DT_CALCRECT);
  }
  return std::make_unique<TextPicture>(std::move(letters), std::move(font), style.colour,
                                       std::max(wrapWidth, static_cast<int>(box.right)),
                                       static_cast<int>(box.bottom), ++serials_);
}

}  // namespace riddled::platform::win32
