// The Win32 window on a real (Wine) desktop: its place and styles, the events it translates,
// and the pixels it draws.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/VirtualScreen.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32Picture.h"
#include "platform/win32/Win32Window.h"
#include "resources/Pictures.h"
#include "tests/support/IconPicture.h"

namespace riddled::platform::win32 {
namespace {

constexpr COLORREF kGrey = RGB(0x80, 0x80, 0x80);
// A key message's context bit: Alt is held.
constexpr LPARAM kAltHeld = LPARAM{1} << 29;
constexpr std::uint32_t kGreyPixel = 0x808080;

constexpr COLORREF kRed = RGB(0xff, 0, 0);

struct CaptionSearch {
  std::wstring caption;
  std::vector<HWND> found;
};

BOOL CALLBACK AddIfNamed(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<CaptionSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t text[128] = {};
  GetWindowTextW(window, text, 128);
  if (process == GetCurrentProcessId() && search.caption == text) {
    search.found.push_back(window);
  }
  return TRUE;
}

// The window's popups: this process's top-level windows with its caption, one on each monitor.
std::vector<HWND> WindowsNamed(const std::string& caption) {
  CaptionSearch search{WideFromUtf8(caption), {}};
  EnumWindows(AddIfNamed, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The one of them on the primary monitor.
HWND OnThePrimaryMonitor(const std::vector<HWND>& windows) {
  for (HWND window : windows) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), &info) &&
        (info.dwFlags & MONITORINFOF_PRIMARY)) {
      return window;
    }
  }
  return nullptr;
}

Rect PlaceOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

WindowSettings TestSettings(const char* caption) {
  WindowSettings settings;
  settings.caption = caption;
  settings.icon = resources::HolePicture();
  settings.pointer = resources::GunSightPicture();
  return settings;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  Win32WindowTest()
      : window_(TestSettings(caption_)),
        windows_(WindowsNamed(caption_)),
        hwnd_(OnThePrimaryMonitor(windows_)) {}

  // A plain grey bitmap as large as the window, to draw the other pictures over, with a red
  // square where asked.
  std::unique_ptr<BitmapPicture> Grey(std::optional<RECT> red = std::nullopt) {
    WindowDc screen(nullptr);
    BitmapHandle bitmap(
        CreateCompatibleBitmap(screen.Get(), window_.WidthPixels(), window_.HeightPixels()));
    MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
    Selection selected(dc.get(), bitmap.get());
    const RECT all{0, 0, window_.WidthPixels(), window_.HeightPixels()};
    HBRUSH brush = CreateSolidBrush(kGrey);
    FillRect(dc.get(), &all, brush);
    DeleteObject(brush);
    if (red) {
      HBRUSH redBrush = CreateSolidBrush(kRed);
      FillRect(dc.get(), &*red, redBrush);
      DeleteObject(redBrush);
    }
    return std::make_unique<BitmapPicture>(std::move(bitmap), window_.WidthPixels(),
                                           window_.HeightPixels(), 0);
  }

  // A composed picture's pixels as 0xRRGGBB, top row first.
  std::vector<std::uint32_t> PixelsOf(const Picture& picture) {
    const auto& bitmap = static_cast<const BitmapPicture&>(picture);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.WidthPixels();
    info.bmiHeader.biHeight = -picture.HeightPixels();  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.WidthPixels()) *
                                      picture.HeightPixels());
    WindowDc screen(nullptr);
    GetDIBits(screen.Get(), bitmap.Bitmap(), 0, static_cast<UINT>(picture.HeightPixels()),
              pixels.data(), &info, DIB_RGB_COLORS);
    for (std::uint32_t& pixel : pixels) {
      pixel &= 0xffffff;
    }
    return pixels;
  }

  std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<std::size_t>(y) * window_.WidthPixels() + x];
  }

  // Everything already waiting, in order.
  std::vector<Event> DrainEvents() {
    std::vector<Event> events;
    while (std::optional<Event> event = window_.NextEvent(false)) {
      events.push_back(*event);
    }
    return events;
  }

  const char* caption_ = "riddled window test";
  Win32Window window_;
  // Its popups, and the one on the primary monitor.
  std::vector<HWND> windows_;
  HWND hwnd_;
};

TEST(VirtualScreen, IsTheRectangleEveryMonitorLiesIn) {
  const std::vector<Rect> monitors = MonitorRects();
  ASSERT_FALSE(monitors.empty());
  std::string seen;
  for (const Rect& monitor : monitors) {
    seen += " " + std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "+" +
            std::to_string(monitor.x) + "+" + std::to_string(monitor.y);
  }
  SCOPED_TRACE("the system's monitors:" + seen);
  // scripts/test-win32 gives Wine two monitors side by side, the primary one on the right, so
  // that the desktop's coordinates start left of zero.
  if (const char* expected = std::getenv("RIDDLED_WINE_MONITORS")) {
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(std::atoi(expected)));
  }
  int left = monitors[0].x;
  int top = monitors[0].y;
  int right = left + monitors[0].width;
  int bottom = top + monitors[0].height;
  for (const Rect& monitor : monitors) {
    left = std::min(left, monitor.x);
    top = std::min(top, monitor.y);
    right = std::max(right, monitor.x + monitor.width);
    bottom = std::max(bottom, monitor.y + monitor.height);
  }
  const std::optional<Rect> screen = VirtualScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->x, left);
  EXPECT_EQ(screen->y, top);
  EXPECT_EQ(screen->width, right - left);
  EXPECT_EQ(screen->height, bottom - top);
  if (monitors.size() > 1) {
    EXPECT_LT(screen->x, 0) << "the primary monitor is expected on the right";
  }
}

// The left monitor of scripts/test-win32's two is the shorter, its top 120 pixels below the
// virtual screen's: the window's own top-left corner is shown by no monitor.
TEST_F(Win32WindowTest, PlacesWhatNoMonitorWouldShowOnTheNearestMonitor) {
  std::vector<Rect> monitors = MonitorRects();
  const std::optional<Rect> screen = VirtualScreen();
  ASSERT_TRUE(screen);
  for (Rect& monitor : monitors) {
    monitor.x -= screen->x;
    monitor.y -= screen->y;
  }
  const PixelPoint corner{16, 16};
  bool shown = false;
  for (const Rect& monitor : monitors) {
    shown = shown || monitor.Contains(corner.x, corner.y);
  }
  if (shown) {
    EXPECT_EQ(window_.ShownPlace(corner), corner);
    GTEST_SKIP() << "every monitor starts at the virtual screen's top";
  }
  const PixelPoint placed = window_.ShownPlace(corner);
  bool onAMonitor = false;
  for (const Rect& monitor : monitors) {
    onAMonitor = onAMonitor || monitor.Contains(placed.x, placed.y);
  }
  EXPECT_TRUE(onAMonitor) << placed.x << "," << placed.y;
  EXPECT_EQ(placed, (PixelPoint{16, 120 + 16}));
  // A point a monitor shows stays where it is.
  EXPECT_EQ(window_.ShownPlace({1300, 5}), (PixelPoint{1300, 5}));
}

// One popup on each monitor, each covering exactly its monitor: Wine 10 shows a window that
// contains a whole monitor on that monitor alone, however far past it the window reaches.
TEST_F(Win32WindowTest, IsAHiddenBorderlessTopmostOwnedPopupOnEachMonitorThatCoversItWhenShown) {
  const std::optional<Rect> screen = VirtualScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(window_.WidthPixels(), screen->width);
  EXPECT_EQ(window_.HeightPixels(), screen->height);
  std::vector<Rect> monitors = MonitorRects();
  ASSERT_EQ(windows_.size(), monitors.size());
  ASSERT_NE(hwnd_, nullptr) << "no popup on the primary monitor";

  const HWND owner = GetWindow(hwnd_, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_FALSE(IsWindowVisible(owner));
  for (HWND window : windows_) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG extended = GetWindowLongW(window, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU));
    // An owned window gets no task-bar button; a topmost one stays above every other. Not a
    // tool window: window managers do not give those the keyboard.
    EXPECT_EQ(GetWindow(window, GW_OWNER), owner);
    EXPECT_FALSE(extended & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(extended & WS_EX_TOPMOST);
    EXPECT_FALSE(extended & WS_EX_APPWINDOW);
    // Without CS_DBLCLKS a quick second press arrives as a press, not as a double-click.
    EXPECT_FALSE(GetClassLongW(window, GCL_STYLE) & CS_DBLCLKS);
    EXPECT_FALSE(IsWindowVisible(window));
  }

  window_.Show();
  std::vector<Rect> placed;
  for (HWND window : windows_) {
    EXPECT_TRUE(IsWindowVisible(window));
    placed.push_back(PlaceOf(window));
  }
  // The keyboard with the primary monitor's.
  EXPECT_EQ(GetForegroundWindow(), hwnd_);
  const auto order = [](const Rect& a, const Rect& b) {
    return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
  };
  std::sort(placed.begin(), placed.end(), order);
  std::sort(monitors.begin(), monitors.end(), order);
  EXPECT_EQ(placed, monitors);
  // The whole virtual screen in one picture.
  const PicturePtr captured = window_.CaptureScreen();
  EXPECT_EQ(captured->WidthPixels(), screen->width);
  EXPECT_EQ(captured->HeightPixels(), screen->height);
}

// A press on any monitor's popup is at its place in the one picture, whose top-left corner is the
// virtual screen's; every popup's keys are the window's.
TEST_F(Win32WindowTest, PressesAndKeysOnEveryMonitorArriveInThePicturesPixels) {
  const std::optional<Rect> screen = VirtualScreen();
  ASSERT_TRUE(screen);
  for (HWND window : windows_) {
    const Rect place = PlaceOf(window);
    SCOPED_TRACE("the popup at " + std::to_string(place.x) + "," + std::to_string(place.y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(place.width - 1, place.height - 1));
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    const std::vector<Event> events = DrainEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Event::Kind::MouseDown);
    EXPECT_EQ(events[0].x, place.x - screen->x);
    EXPECT_EQ(events[0].y, place.y - screen->y);
    EXPECT_EQ(events[1].kind, Event::Kind::MouseDown);
    EXPECT_EQ(events[1].x, place.x - screen->x + place.width - 1);
    EXPECT_EQ(events[1].y, place.y - screen->y + place.height - 1);
    EXPECT_EQ(events[2].kind, Event::Kind::KeyDown);
    EXPECT_EQ(events[2].keyCode, kKeyEscape);
  }
  // scripts/test-win32's two monitors: the left, shorter one starts 120 pixels down the picture,
  // the primary one half way across it.
  if (windows_.size() == 2 && screen->x == -1280) {
    for (HWND window : windows_) {
      PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    }
    const std::vector<Event> events = DrainEvents();
    ASSERT_EQ(events.size(), 2u);
    std::vector<PixelPoint> at = {{events[0].x, events[0].y}, {events[1].x, events[1].y}};
    std::sort(at.begin(), at.end(), [](PixelPoint a, PixelPoint b) { return a.x < b.x; });
    EXPECT_EQ(at[0], (PixelPoint{3, 124}));
    EXPECT_EQ(at[1], (PixelPoint{1283, 4}));
  }
}

TEST_F(Win32WindowTest, TranslatesKeysPressesAndCloseInOrder) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Event expected;
  };
  auto key = [](int code) {
    Event event;
    event.kind = Event::Kind::KeyDown;
    event.keyCode = code;
    return event;
  };
  auto press = [](MouseButton button, int x, int y) {
    Event event;
    event.kind = Event::Kind::MouseDown;
    event.button = button;
    event.x = x;
    event.y = y;
    return event;
  };
  Event closed;
  closed.kind = Event::Kind::Closed;
  const Case cases[] = {
      {"escape", WM_KEYDOWN, VK_ESCAPE, 0, key(kKeyEscape)},
      // With Alt held, keys come as system keys.
      {"alt+escape", WM_SYSKEYDOWN, VK_ESCAPE, kAltHeld, key(kKeyEscape)},
      {"letter", WM_KEYDOWN, 'A', 0, key('A')},
      {"left", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), press(MouseButton::Left, 10, 20)},
      {"right", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1023, 767),
       press(MouseButton::Right, 1023, 767)},
      {"middle", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(0, 0), press(MouseButton::Middle, 0, 0)},
      {"extra", WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(5, 6),
       press(MouseButton::Other, 5, 6)},
      // Coordinates are signed: a press captured left of the window is not at x = 65535.
      {"left of the window", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 4),
       press(MouseButton::Left, -3, 4)},
      {"close", WM_CLOSE, 0, 0, closed},
  };
  for (const Case& test : cases) {
    PostMessageW(hwnd_, test.message, test.wParam, test.lParam);
  }
  // Presses are in the whole picture's pixels: the primary monitor's popup starts this far in.
  const std::optional<Rect> screen = VirtualScreen();
  ASSERT_TRUE(screen);
  const Rect primary = PlaceOf(hwnd_);
  const std::vector<Event> events = DrainEvents();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& got = events[i];
    const Event& expected = cases[i].expected;
    EXPECT_EQ(got.kind, expected.kind) << cases[i].name;
    EXPECT_EQ(got.keyCode, expected.keyCode) << cases[i].name;
    if (expected.kind == Event::Kind::MouseDown) {
      EXPECT_EQ(got.button, expected.button) << cases[i].name;
      EXPECT_EQ(got.x, primary.x - screen->x + expected.x) << cases[i].name;
      EXPECT_EQ(got.y, primary.y - screen->y + expected.y) << cases[i].name;
    }
  }
  // Closing is the form's decision: the window is still there.
  EXPECT_TRUE(IsWindow(hwnd_));
}

TEST_F(Win32WindowTest, LeavesTheSystemsOwnShortcutsToTheSystem) {
  // Alt+F4 is reported as a key and then does what it does everywhere: asks the window to close.
  PostMessageW(hwnd_, WM_SYSKEYDOWN, VK_F4, kAltHeld);
  const std::vector<Event> events = DrainEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Event::Kind::KeyDown);
  EXPECT_EQ(events[0].keyCode, VK_F4);
  EXPECT_EQ(events[1].kind, Event::Kind::Closed);
}

TEST_F(Win32WindowTest, ReportsTheModifierKeysHeldDuringAPress) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE held[256];
  std::copy(std::begin(keys), std::end(keys), held);
  held[VK_SHIFT] = held[VK_CONTROL] = 0x80;
  held[VK_MENU] = 0;
  SetKeyboardState(held);
  PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, MAKELPARAM(1, 2));
  const std::vector<Event> events = DrainEvents();
  SetKeyboardState(keys);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].modifiers.shift);
  EXPECT_TRUE(events[0].modifiers.ctrl);
  EXPECT_FALSE(events[0].modifiers.alt);
}

TEST_F(Win32WindowTest, AWindowDestroyedFromOutsideEndsTheWaitInsteadOfHanging) {
  DestroyWindow(hwnd_);
  EXPECT_EQ(window_.NextEvent(true), std::nullopt);
}

// Every monitor's popup shows its own part of the frame, and repaints it from the last frame.
TEST_F(Win32WindowTest, ShowsEachMonitorsPartOfTheFrameAndRepaintsIt) {
  const std::optional<Rect> screen = VirtualScreen();
  ASSERT_TRUE(screen);
  // A red square 10 pixels into a monitor other than the primary one, where there is one.
  std::optional<Rect> other;
  for (const Rect& monitor : MonitorRects()) {
    if (!monitor.Contains(0, 0)) {
      other = monitor;
    }
  }
  std::optional<RECT> red;
  if (other) {
    const int x = other->x - screen->x + 10;
    const int y = other->y - screen->y + 10;
    red = RECT{x, y, x + 20, y + 20};
  }
  const PicturePtr picture = Grey(red);
  window_.Show();
  window_.Present({{picture.get(), 0, 0, window_.WidthPixels(), window_.HeightPixels()}});
  DrainEvents();
  auto pixelsShown = [&] {
    WindowDc desktop(nullptr);
    // Pixels the monitors show: what no monitor shows (the corner of scripts/test-win32's
    // desktop) Wine 10 reads as black.
    std::vector<COLORREF> pixels = {GetPixel(desktop.Get(), 7, 9)};
    if (other) {
      pixels.push_back(GetPixel(desktop.Get(), other->x + 15, other->y + 15));
      pixels.push_back(GetPixel(desktop.Get(), other->x + 35, other->y + 15));
    }
    return pixels;
  };
  const std::vector<COLORREF> expected =
      other ? std::vector<COLORREF>{kGrey, kRed, kGrey} : std::vector<COLORREF>{kGrey};
  EXPECT_EQ(pixelsShown(), expected);

  for (HWND window : windows_) {
    InvalidateRect(window, nullptr, FALSE);
  }
  const std::vector<Event> events = DrainEvents();
  ASSERT_EQ(events.size(), windows_.size());
  for (const Event& event : events) {
    EXPECT_EQ(event.kind, Event::Kind::Exposed);
  }
  // Nothing is left to repaint, so no second exposure follows.
  EXPECT_TRUE(DrainEvents().empty());
  EXPECT_EQ(pixelsShown(), expected);
}

TEST_F(Win32WindowTest, ComposesIconsThroughTheirMasksClippedToTheirBoxes) {
  const PicturePtr grey = Grey();
  const PicturePtr hole = window_.LoadPicture(resources::HolePicture());
  ASSERT_EQ(hole->WidthPixels(), 32);
  ASSERT_EQ(hole->HeightPixels(), 32);
  // The second hole's box is only ten pixels wide.
  const PicturePtr composed =
      window_.Compose({{grey.get(), 0, 0, window_.WidthPixels(), window_.HeightPixels()},
                       {hole.get(), 40, 50, 32, 32},
                       {hole.get(), 100, 50, 10, 32}});
  ASSERT_EQ(composed->WidthPixels(), window_.WidthPixels());
  const std::vector<std::uint32_t> pixels = PixelsOf(*composed);
  using test::Shown;
  const auto shown = test::ReadShownPixels(resources::HolePicture());
  auto expected = [&](int x, int y) -> std::uint32_t {
    switch (shown[y][x]) {
      case Shown::kBlack:
        return 0x000000;
      case Shown::kWhite:
        return 0xffffff;
      default:
        return kGreyPixel;
    }
  };
  int mismatches = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      mismatches += At(pixels, 40 + x, 50 + y) != expected(x, y);
      mismatches += At(pixels, 100 + x, 50 + y) != (x < 10 ? expected(x, y) : kGreyPixel);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(At(pixels, 39, 50), kGreyPixel);
  EXPECT_EQ(At(pixels, 72, 81), kGreyPixel);
}

TEST_F(Win32WindowTest, DrawsWrappedBlueTextWithATransparentBackgroundInsideItsBox) {
  TextStyle style;
  style.font = {.name = "Arial", .points = 21.75f, .bold = true, .italic = true, .charset = 204};
  style.colour = {.red = 0, .green = 0, .blue = 255};
  const std::string credit =
      "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC"
      "\xD0\xB8\xD1\x81\xD1\x82: authors of riddled";
  const PicturePtr oneLine = window_.RenderText(credit, style, 2000);
  const PicturePtr wrapped = window_.RenderText(credit, style, 433);
  // 21.75 points are 29 pixels at 96 dots per inch; a line is a little taller than that.
  EXPECT_GE(oneLine->HeightPixels(), 29);
  EXPECT_LT(oneLine->HeightPixels(), 2 * 29);
  EXPECT_GE(wrapped->HeightPixels(), 2 * oneLine->HeightPixels());

  const PicturePtr grey = Grey();
  const PicturePtr composed =
      window_.Compose({{grey.get(), 0, 0, window_.WidthPixels(), window_.HeightPixels()},
                       {wrapped.get(), 16, 16, 433, 81}});
  const std::vector<std::uint32_t> pixels = PixelsOf(*composed);
  int blue = 0;
  int background = 0;
  int outside = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 600; ++x) {
      const std::uint32_t pixel = At(pixels, x, y);
      if (x >= 16 && x < 16 + 433 && y >= 16 && y < 16 + 81) {
        blue += pixel == 0x0000ff;
        background += pixel == kGreyPixel;
      } else {
        outside += pixel != kGreyPixel;
      }
    }
  }
  EXPECT_GT(blue, 300);
  // Between the letters the grey beneath shows through.
  EXPECT_GT(background, 433 * 81 / 2);
  EXPECT_EQ(outside, 0);
}

// The user changed the display's scale to 200 % while the window is shown.
TEST_F(Win32WindowTest, FollowsAChangeOfTheDisplaysScale) {
  const PicturePtr hole = window_.LoadPicture(resources::HolePicture());
  window_.Show();
  std::vector<Rect> before;
  for (HWND window : windows_) {
    before.push_back(PlaceOf(window));
  }
  // The rectangle the system suggests is for a window that moved; these cover their monitors.
  RECT suggested{0, 0, 200, 100};
  for (HWND window : windows_) {
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  }
  EXPECT_EQ(window_.Scale(), 2.0f);
  std::vector<Rect> after;
  for (HWND window : windows_) {
    after.push_back(PlaceOf(window));
  }
  EXPECT_EQ(after, before);

  // The gun sight is 64 pixels now.
  ICONINFO pointer{};
  ASSERT_TRUE(
      GetIconInfo(reinterpret_cast<HICON>(GetClassLongPtrW(hwnd_, GCLP_HCURSOR)), &pointer));
  BITMAP mask{};
  GetObjectW(pointer.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 64);
  EXPECT_EQ(pointer.xHotspot, 32u);
  EXPECT_EQ(pointer.yHotspot, 32u);
  DeleteObject(pointer.hbmMask);
  if (pointer.hbmColor) DeleteObject(pointer.hbmColor);

  // The hole loaded before is drawn with each of its pixels a 2×2 block.
  const PicturePtr grey = Grey();
  const PicturePtr composed =
      window_.Compose({{grey.get(), 0, 0, window_.WidthPixels(), window_.HeightPixels()},
                       {hole.get(), 40, 50, 64, 64}});
  const std::vector<std::uint32_t> pixels = PixelsOf(*composed);
  using test::Shown;
  const auto shown = test::ReadShownPixels(resources::HolePicture());
  int mismatches = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const Shown source = shown[y / 2][x / 2];
      const std::uint32_t expected = source == Shown::kBlack   ? 0x000000
                                     : source == Shown::kWhite ? 0xffffff
                                                               : kGreyPixel;
      mismatches += At(pixels, 40 + x, 50 + y) != expected;
    }
  }
  EXPECT_EQ(mismatches, 0);

  // Letters are rendered at the new size: 21.75 points are 58 pixels at 200 %.
  TextStyle style;
  style.font = {.name = "Arial", .points = 21.75f, .bold = true, .italic = true, .charset = 204};
  EXPECT_GE(window_.RenderText("riddled", style, 2000)->HeightPixels(), 58);
}

// Whoever takes the foreground (another program's window, the task switch after Alt+Tab), the
// window takes it back; a window that keeps taking it wins, and the window then asks to close,
// so that the picture never stays over a window that gets the keys. Its own popup on another
// monitor taking it (a press there) is no other window.
TEST(Win32Window, TakesTheForegroundBackOrClosesButNeverStaysBehindTheKeyboard) {
  struct Case {
    const char* name;
    bool altFirst;  // the user pressed Alt just before, as Alt+Tab does
    bool ours;      // the window's own popup on another monitor takes the foreground
    int steals;
    bool keepsIt;  // whether the window has the foreground after the last steal
  };
  const Case cases[] = {
      {"a window that pops up", false, false, 1, true},
      {"after Alt, the system's task switch", true, false, 1, true},
      {"a window that insists", false, false, 6, false},
      {"its own popup on another monitor, again and again", false, true, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Window window(TestSettings(c.name));
    const std::vector<HWND> popups = WindowsNamed(c.name);
    const HWND hwnd = OnThePrimaryMonitor(popups);
    ASSERT_NE(hwnd, nullptr);
    HWND ourOther = nullptr;
    for (HWND popup : popups) {
      ourOther = popup != hwnd ? popup : ourOther;
    }
    if (c.ours && !ourOther) {
      continue;  // one monitor: no other popup
    }
    window.Show();
    std::vector<Event> events;
    // Everything that comes within a while: the window looks at the foreground again once it
    // has settled.
    auto drain = [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
      while (std::chrono::steady_clock::now() < until) {
        while (std::optional<Event> event = window.NextEvent(false)) {
          events.push_back(*event);
        }
        Sleep(10);
      }
    };
    drain();
    if (c.altFirst) {
      SendMessageW(hwnd, WM_SYSKEYDOWN, VK_MENU, kAltHeld);
      drain();
    }
    WindowHandle other(CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 0,
                                       0, 200, 100, nullptr, nullptr, nullptr, nullptr));
    const HWND taker = c.ours ? ourOther : other.get();
    for (int steal = 0; steal < c.steals; ++steal) {
      SetForegroundWindow(taker);
      drain();
    }
    const bool closes = std::any_of(events.begin(), events.end(), [](const Event& event) {
      return event.kind == Event::Kind::Closed;
    });
    const HWND foreground = GetForegroundWindow();
    EXPECT_EQ(std::find(popups.begin(), popups.end(), foreground) != popups.end(), c.keepsIt);
    if (c.ours) {
      // Left where the user pressed, not taken back to the primary monitor.
      EXPECT_EQ(foreground, ourOther);
    }
    EXPECT_EQ(closes, !c.keepsIt);
  }
}

TEST_F(Win32WindowTest, RefusesAPictureThatIsNotAnIcon) {
  const std::uint8_t bytes[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(window_.LoadPicture(bytes), PlatformError);
}

}  // namespace
}  // namespace riddled::platform::win32
