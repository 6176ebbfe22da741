// The Win32 window on a real (Wine) desktop: its place and styles, the events it translates,
// and the pixels it draws.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32Picture.h"
#include "platform/win32/Win32Window.h"
#include "resources/Pictures.h"
#include "tests/resources/IconReading.h"

namespace riddled::platform::win32 {
namespace {

// Drives a real Win32Window through its methods and checks the outcome with plain Win32 calls. The
// fixture creates the window and finds its handle by caption; tests post messages to that handle
// and collect the translated events with DrainEvents. The drawing tests compose pictures over
// Grey() and read the result with PixelsOf and At, so a pixel that is not grey was changed by the
// picture on top. Events and window calls share the test's own thread, so a posted message is
// handled when the test asks for events.
constexpr COLORREF kGrey = RGB(0x80, 0x80, 0x80);
// The same grey as kGrey in the byte order of PixelsOf. A COLORREF keeps red in the low byte and
// these pixels keep it in the high one, which makes no difference for equal channels.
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
  // The wide literal has to spell the same text as caption_, or hwnd_ is null. FindWindowW finds
  // hidden windows too, and this one has not been shown yet.
  Win32WindowTest()
      : window_(TestSettings(caption_)), hwnd_(FindWindowW(nullptr, L"riddled window test")) {}

  // A plain grey bitmap as large as the window, to draw the other pictures over.
  std::unique_ptr<BitmapPicture> Grey() {
    WindowDc screen(nullptr);
    // Made to match the screen and not the memory context: a new memory context holds a monochrome
    // bitmap, and one made to match it would lose the grey.
    BitmapHandle bitmap(
        CreateCompatibleBitmap(screen.Get(), window_.WidthPixels(), window_.HeightPixels()));
    MemoryDcHandle dc(CreateCompatibleDC(screen.Get()));
    Selection selected(dc.get(), bitmap.get());
    const RECT all{0, 0, window_.WidthPixels(), window_.HeightPixels()};
    HBRUSH brush = CreateSolidBrush(kGrey);
    FillRect(dc.get(), &all, brush);
    // FillRect takes the brush as an argument and it was not selected into the context, so it can
    // go at once.
    DeleteObject(brush);
    return std::make_unique<BitmapPicture>(std::move(bitmap), window_.WidthPixels(),
                                           window_.HeightPixels());
  }

  // A composed picture's pixels as 0xRRGGBB, top row first.
  std::vector<std::uint32_t> PixelsOf(const Picture& picture) {
    // The cast is unchecked, so the caller must pass a picture known to be a BitmapPicture.
    const auto& bitmap = static_cast<const BitmapPicture&>(picture);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.WidthPixels();
    info.bmiHeader.biHeight = -picture.HeightPixels();  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel, rows need no padding, so a row is exactly WidthPixels() elements, as
    // At() assumes.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.WidthPixels()) *
                                      picture.HeightPixels());
    WindowDc screen(nullptr);
    GetDIBits(screen.Get(), bitmap.Bitmap(), 0, static_cast<UINT>(picture.HeightPixels()),
              pixels.data(), &info, DIB_RGB_COLORS);
    for (std::uint32_t& pixel : pixels) {
      // The fourth byte means nothing in this format and is cleared so that whole values can be
      // compared.
      pixel &= 0xffffff;
    }
    return pixels;
  }

  std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
    // The row length is the window's, so this fits pictures as wide as the window. The position is
    // not checked.
    return pixels[static_cast<std::size_t>(y) * window_.WidthPixels() + x];
  }

  // Everything already waiting, in order.
  std::vector<Event> DrainEvents() {
    std::vector<Event> events;
    // With false the call does not wait, and the first empty answer ends the loop.
    while (std::optional<Event> event = window_.NextEvent(false)) {
      events.push_back(*event);
    }
    return events;
  }

  // Members are initialised in the order they are declared: caption_ before window_, which is
  // built from it, and hwnd_ last, because the window must exist before it can be found.
  const char* caption_ = "riddled window test";
  Win32Window window_;
  HWND hwnd_;
};

TEST_F(Win32WindowTest, IsAHiddenBorderlessToolWindowThatCoversItsMonitorWhenShown) {
  ASSERT_NE(hwnd_, nullptr);
  POINT pointer{};
  GetCursorPos(&pointer);
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size is filled in first.
  monitor.cbSize = sizeof monitor;
  // The window is expected on the monitor under the pointer, so the pointer must not move to
  // another one between the fixture's constructor and this call.
  GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcMonitor;
  // Right and bottom are exclusive, so the difference is the size, also for a monitor left of the
  // primary one: from -1920 to 0 is 1920.
  EXPECT_EQ(window_.WidthPixels(), area.right - area.left);
  EXPECT_EQ(window_.HeightPixels(), area.bottom - area.top);

  const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
  const LONG extended = GetWindowLongW(hwnd_, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU));
  // A tool window gets no task-bar button.
  EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(extended & WS_EX_APPWINDOW);
  // Without CS_DBLCLKS a quick second press arrives as a press, not as a double-click.
  EXPECT_FALSE(GetClassLongW(hwnd_, GCL_STYLE) & CS_DBLCLKS);
  EXPECT_FALSE(IsWindowVisible(hwnd_));

  window_.Show();
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  RECT placed{};
  // GetWindowRect gives screen coordinates, the same ones as rcMonitor, so the edges compare
  // directly.
  GetWindowRect(hwnd_, &placed);
  EXPECT_EQ(placed.left, area.left);
  EXPECT_EQ(placed.top, area.top);
  EXPECT_EQ(placed.right, area.right);
  EXPECT_EQ(placed.bottom, area.bottom);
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
  // The virtual key code of a letter is its upper-case ASCII code. MAKELPARAM(-3, 4) leaves 0xFFFD
  // in the low word, which is -3 as a signed 16-bit number and 65533 as an unsigned one.
  const Case cases[] = {
      {"escape", WM_KEYDOWN, VK_ESCAPE, 0, key(kKeyEscape)},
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
    // Posted and not sent: a sent message would go straight to the window procedure and skip the
    // queue whose order is under test.
    PostMessageW(hwnd_, test.message, test.wParam, test.lParam);
  }
  const std::vector<Event> events = DrainEvents();
  // Fatal, because the loop below uses an event's index to find its case.
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& got = events[i];
    const Event& expected = cases[i].expected;
    EXPECT_EQ(got.kind, expected.kind) << cases[i].name;
    // Compared for the other kinds too, so a press or a close must leave the key code at its
    // default.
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

TEST_F(Win32WindowTest, ReportsTheModifierKeysHeldDuringAPress) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE held[256];
  std::copy(std::begin(keys), std::end(keys), held);
  // The high bit marks a key as down. Alt is cleared so that a key really held on the machine
  // cannot change the result.
  held[VK_SHIFT] = held[VK_CONTROL] = 0x80;
  held[VK_MENU] = 0;
  SetKeyboardState(held);
  // The message has flags for Shift and Ctrl but none for Alt, which is why the keyboard state is
  // set as well.
  PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, MAKELPARAM(1, 2));
  const std::vector<Event> events = DrainEvents();
  // Put back after the drain, since the press is not handled before it, and ahead of the ASSERT,
  // which could leave the test early.
  SetKeyboardState(keys);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].modifiers.shift);
  EXPECT_TRUE(events[0].modifiers.ctrl);
  EXPECT_FALSE(events[0].modifiers.alt);
}

TEST_F(Win32WindowTest, AWindowDestroyedFromOutsideEndsTheWaitInsteadOfHanging) {
  DestroyWindow(hwnd_);
  // With true the call may wait, so a mistake here shows up as a test that hangs and not as a
  // failed comparison.
  EXPECT_EQ(window_.NextEvent(true), std::nullopt);
}

TEST_F(Win32WindowTest, RepaintsTheLastFrameAndReportsTheExposure) {
  const PicturePtr grey = Grey();
  window_.Show();
  // The layers hold plain pointers, so grey stays in a variable that lives to the end of the test.
  window_.Present({{grey.get(), 0, 0, window_.WidthPixels(), window_.HeightPixels()}});
  // Throws away what showing and presenting caused, so the count below belongs to InvalidateRect
  // alone.
  DrainEvents();
  InvalidateRect(hwnd_, nullptr, FALSE);
  const std::vector<Event> events = DrainEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Event::Kind::Exposed);
  // Nothing is left to repaint, so no second exposure follows.
  EXPECT_TRUE(DrainEvents().empty());
  WindowDc screen(nullptr);
  RECT placed{};
  GetWindowRect(hwnd_, &placed);
  // Read from the screen and not from the window's own picture, hence the offset by the window's
  // corner.
  EXPECT_EQ(GetPixel(screen.Get(), placed.left + 7, placed.top + 9), kGrey);
}

TEST_F(Win32WindowTest, ComposesIconsThroughTheirMasksClippedToTheirBoxes) {
  const PicturePtr grey = Grey();
  const PicturePtr hole = window_.LoadPicture(resources::HolePicture());
  // The comparison below walks a 32x32 table, so another size would make it meaningless.
  ASSERT_EQ(hole->WidthPixels(), 32);
  ASSERT_EQ(hole->HeightPixels(), 32);
  // The second hole's box is only ten pixels wide.
  const PicturePtr composed =
      window_.Compose({{grey.get(), 0, 0, window_.WidthPixels(), window_.HeightPixels()},
                       {hole.get(), 40, 50, 32, 32},
                       {hole.get(), 100, 50, 10, 32}});
  // At() counts rows by the window's width, so a narrower picture would be read at the wrong
  // places.
  ASSERT_EQ(composed->WidthPixels(), window_.WidthPixels());
  const std::vector<std::uint32_t> pixels = PixelsOf(*composed);
  using resources::testing::Shown;
  const auto shown = resources::testing::ReadShownPixels(resources::HolePicture());
  auto expected = [&](int x, int y) -> std::uint32_t {
    switch (shown[y][x]) {
      case Shown::kBlack:
        return 0x000000;
      case Shown::kWhite:
        return 0xffffff;
      // Where the icon shows neither black nor white, the grey beneath must come through.
      default:
        return kGreyPixel;
    }
  };
  int mismatches = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // A comparison adds 0 or 1. Counting gives one failure in place of up to 2048 messages.
      mismatches += At(pixels, 40 + x, 50 + y) != expected(x, y);
      // At x = 9 the icon is still expected; at x = 10, column 110 of the window, the box has
      // ended and the grey must be untouched.
      mismatches += At(pixels, 100 + x, 50 + y) != (x < 10 ? expected(x, y) : kGreyPixel);
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The first hole covers columns 40 to 71 and rows 50 to 81, so these two points lie just outside
  // its left and right edges.
  EXPECT_EQ(At(pixels, 39, 50), kGreyPixel);
  EXPECT_EQ(At(pixels, 72, 81), kGreyPixel);
}

TEST_F(Win32WindowTest, DrawsWrappedBlueTextWithATransparentBackgroundInsideItsBox) {
  TextStyle style;
  style.font = {.name = "Arial", .points = 21.75f, .bold = true, .italic = true, .charset = 204};
  style.colour = {.red = 0, .green = 0, .blue = 255};
  // Written as UTF-8 bytes, so the text does not depend on the encoding of the source file.
  const std::string credit =
      "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC"
      "\xD0\xB8\xD1\x81\xD1\x82: authors of riddled";
  // 2000 pixels leave room for the text on one line, while 433, the width of the box it is
  // composed into below, forces it to wrap.
  const PicturePtr oneLine = window_.RenderText(credit, style, 2000);
  const PicturePtr wrapped = window_.RenderText(credit, style, 433);
  // 21.75 points are 29 pixels at 96 dots per inch; a line is a little taller than that.
  EXPECT_GE(oneLine->HeightPixels(), 29);
  // Two lines would need at least 58 pixels, so a smaller height shows that the text did not wrap.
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
  // The area scanned reaches past the box on the right and below, so text that spills out is
  // counted in outside.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 600; ++x) {
      const std::uint32_t pixel = At(pixels, x, y);
      if (x >= 16 && x < 16 + 433 && y >= 16 && y < 16 + 81) {
        // Pixels of pure blue alone are counted; a blend of blue and grey at a letter's edge falls
        // in neither count.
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

TEST_F(Win32WindowTest, CapturesTheScreenOverItsMonitor) {
  // The size alone is checked, because what the desktop shows is not known here.
  const PicturePtr screen = window_.CaptureScreen();
  EXPECT_EQ(screen->WidthPixels(), window_.WidthPixels());
  EXPECT_EQ(screen->HeightPixels(), window_.HeightPixels());
}

TEST_F(Win32WindowTest, RefusesAPictureThatIsNotAnIcon) {
  // These are the first two bytes of a bitmap file, where an icon file starts with two zeros.
  // Forty bytes are given, so the input is refused for its content and not for being empty.
  const std::uint8_t bytes[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(window_.LoadPicture(bytes), PlatformError);
}

}  // namespace
}  // namespace riddled::platform::win32
