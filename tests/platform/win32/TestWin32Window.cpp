// The Win32 window on a real (Wine) desktop: its place and styles, the events it translates,
// and the pixels it draws.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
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
      : window_(TestSettings(caption_)), hwnd_(FindWindowW(nullptr, L"riddled window test")) {}

  // A plain grey bitmap as large as the window, to draw the other pictures over.
  std::unique_ptr<BitmapPicture> Grey() {
    WindowDc screen(nullptr);
    BitmapHandle bitmap(
        CreateCompatibleBitmap(screen.Get(), window_.WidthPixels(), window_.HeightPixels()));
    MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
    Selection selected(dc.get(), bitmap.get());
    const RECT all{0, 0, window_.WidthPixels(), window_.HeightPixels()};
    HBRUSH brush = CreateSolidBrush(kGrey);
    FillRect(dc.get(), &all, brush);
    DeleteObject(brush);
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

TEST_F(Win32WindowTest, IsAHiddenBorderlessTopmostOwnedWindowThatCoversEveryMonitorWhenShown) {
  ASSERT_NE(hwnd_, nullptr);
  const std::optional<Rect> screen = VirtualScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(window_.WidthPixels(), screen->width);
  EXPECT_EQ(window_.HeightPixels(), screen->height);

  const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
  const LONG extended = GetWindowLongW(hwnd_, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU));
  // An owned window gets no task-bar button; a topmost one stays above every other. Not a tool
  // window: window managers do not give those the keyboard.
  const HWND owner = GetWindow(hwnd_, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_FALSE(IsWindowVisible(owner));
  EXPECT_FALSE(extended & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(extended & WS_EX_TOPMOST);
  EXPECT_FALSE(extended & WS_EX_APPWINDOW);
  // Without CS_DBLCLKS a quick second press arrives as a press, not as a double-click.
  EXPECT_FALSE(GetClassLongW(hwnd_, GCL_STYLE) & CS_DBLCLKS);
  EXPECT_FALSE(IsWindowVisible(hwnd_));

  window_.Show();
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  EXPECT_EQ(GetForegroundWindow(), hwnd_);
  RECT placed{};
  GetWindowRect(hwnd_, &placed);
  EXPECT_EQ(placed.left, screen->x);
  EXPECT_EQ(placed.top, screen->y);
  EXPECT_EQ(placed.right, screen->x + screen->width);
  EXPECT_EQ(placed.bottom, screen->y + screen->height);
  // The whole virtual screen in one picture.
  const PicturePtr captured = window_.CaptureScreen();
  EXPECT_EQ(captured->WidthPixels(), screen->width);
  EXPECT_EQ(captured->HeightPixels(), screen->height);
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
  const std::vector<Event> events = DrainEvents();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& got = events[i];
    const Event& expected = cases[i].expected;
    EXPECT_EQ(got.kind, expected.kind) << cases[i].name;
    EXPECT_EQ(got.keyCode, expected.keyCode) << cases[i].name;
    if (expected.kind == Event::Kind::MouseDown) {
      EXPECT_EQ(got.button, expected.button) << cases[i].name;
      EXPECT_EQ(got.x, expected.x) << cases[i].name;
      EXPECT_EQ(got.y, expected.y) << cases[i].name;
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

TEST_F(Win32WindowTest, RepaintsTheLastFrameAndReportsTheExposure) {
  const PicturePtr grey = Grey();
  window_.Show();
  window_.Present({{grey.get(), 0, 0, window_.WidthPixels(), window_.HeightPixels()}});
  DrainEvents();
  InvalidateRect(hwnd_, nullptr, FALSE);
  const std::vector<Event> events = DrainEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Event::Kind::Exposed);
  // Nothing is left to repaint, so no second exposure follows.
  EXPECT_TRUE(DrainEvents().empty());
  // A pixel the primary monitor shows: what no monitor shows (the corner of scripts/test-win32's
  // desktop) Wine 10 reads as black.
  WindowDc screen(nullptr);
  EXPECT_EQ(GetPixel(screen.Get(), 7, 9), kGrey);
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
  RECT before{};
  GetWindowRect(hwnd_, &before);
  // The rectangle the system suggests is for a window that moved; this one covers every monitor.
  RECT suggested{0, 0, 200, 100};
  SendMessageW(hwnd_, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window_.Scale(), 2.0f);
  RECT after{};
  GetWindowRect(hwnd_, &after);
  EXPECT_TRUE(EqualRect(&before, &after));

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
// so that the picture never stays over a window that gets the keys.
TEST(Win32Window, TakesTheForegroundBackOrClosesButNeverStaysBehindTheKeyboard) {
  struct Case {
    const char* name;
    bool altFirst;  // the user pressed Alt just before, as Alt+Tab does
    int steals;
    bool keepsIt;  // whether the window has the foreground after the last steal
  };
  const Case cases[] = {
      {"a window that pops up", false, 1, true},
      {"after Alt, the system's task switch", true, 1, true},
      {"a window that insists", false, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Window window(TestSettings(c.name));
    const HWND hwnd = FindWindowW(nullptr, WideFromUtf8(c.name).c_str());
    ASSERT_NE(hwnd, nullptr);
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
    for (int steal = 0; steal < c.steals; ++steal) {
      SetForegroundWindow(other.get());
      drain();
    }
    const bool closes = std::any_of(events.begin(), events.end(), [](const Event& event) {
      return event.kind == Event::Kind::Closed;
    });
    EXPECT_EQ(GetForegroundWindow() == hwnd, c.keepsIt);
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
