// A desktop whose every pixel says where it is: a patterned root and one ordinary client
// window on top.
#include "tests/support/DesktopScene.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

#include "tests/support/Polling.h"

namespace riddled::test {

namespace {

// On a 30-bit screen, the pattern's colour with two more bits below each channel's eight, which
// differ from pixel to pixel and channel to channel: a copy that went through eight bits a
// channel loses them. Elsewhere the pattern's value as it is.
unsigned long ScreenPixel(const Visual* visual, std::uint32_t rgb, int x, int y) {
  if (visual->red_mask != 0x3ff00000 || visual->green_mask != 0xffc00 ||
      visual->blue_mask != 0x3ff) {
    return rgb;
  }
  const auto low = static_cast<std::uint32_t>(x + 3 * y);
  return (rgb >> 16 & 0xff) << 22 | (low & 3) << 20 | (rgb >> 8 & 0xff) << 12 |
         (low >> 2 & 3) << 10 | (rgb & 0xff) << 2 | (low >> 4 & 3);
}

// A server-side pixmap holding the pattern, to be a window's background: the server then
// paints it itself, whenever needed, with no client drawing.
Pixmap PatternPixmap(Display* display, int width, int height, std::uint32_t (*pattern)(int, int)) {
  const int screen = DefaultScreen(display);
  const Visual* visual = DefaultVisual(display, screen);
  const ::Window root = RootWindow(display, screen);
  const auto depth = static_cast<unsigned>(DefaultDepth(display, screen));
  const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), depth);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  image->data = static_cast<char*>(calloc(
      static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height), 1));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      XPutPixel(image, x, y, ScreenPixel(visual, pattern(x, y), x, y));
    }
  }
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(display, gc);
  XDestroyImage(image);
  return pixmap;
}

}  // namespace

std::uint32_t RootPatternPixel(int x, int y) {
  const auto red = static_cast<std::uint32_t>(x & 0xff);
  const auto green = static_cast<std::uint32_t>(y & 0xff);
  const auto block = static_cast<std::uint32_t>(((x >> 8) & 7) | ((y >> 8) & 7) << 3);
  return red << 16 | green << 8 | block * 3;
}

std::uint32_t ClientPatternPixel(int x, int y) {
  // A warm diagonal ramp with a checkerboard in blue: nothing like the root beneath it.
  const auto green = static_cast<std::uint32_t>((3 * x + y) & 0xff);
  const std::uint32_t blue = ((x / 8 + y / 8) % 2) ? 0x90 : 0x30;
  return 0xe00000u | green << 8 | blue;
}

RgbImage PaintDesktop(const ScreenProbe& probe, const SceneOptions& options) {
  Display* display = probe.Native();
  const ::Window root = DefaultRootWindow(display);

  const Pixmap background = PatternPixmap(display, probe.Width(), probe.Height(), RootPatternPixel);
  XSetWindowBackgroundPixmap(display, root, background);
  XClearWindow(display, root);
  if (options.desktopWindow) {
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = background;
    const ::Window wallpaper =
        XCreateWindow(display, root, 0, 0, static_cast<unsigned>(probe.Width()),
                      static_cast<unsigned>(probe.Height()), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixmap, &attributes);
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(display, wallpaper, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    XMapWindow(display, wallpaper);
  }
  // The root, and the desktop window, keep their own references to the pixmap.
  XFreePixmap(display, background);

  XSetWindowAttributes attributes{};
  attributes.background_pixmap =
      PatternPixmap(display, kClientWindow.width, kClientWindow.height, ClientPatternPixel);
  const ::Window client = XCreateWindow(
      display, root, kClientWindow.x, kClientWindow.y, static_cast<unsigned>(kClientWindow.width),
      static_cast<unsigned>(kClientWindow.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixmap, &attributes);
  XFreePixmap(display, attributes.background_pixmap);
  XStoreName(display, client, "riddled e2e desktop window");
  // A place asked for by the program, which a window manager honours instead of placing it.
  XSizeHints hints{};
  hints.flags = PPosition | USPosition;
  hints.x = kClientWindow.x;
  hints.y = kClientWindow.y;
  XSetWMNormalHints(display, client, &hints);
  XMapWindow(display, client);
  XSync(display, False);

  auto viewable = [&] {
    XWindowAttributes state;
    return XGetWindowAttributes(display, client, &state) && state.map_state == IsViewable;
  };
  // A window manager draws its frame a moment after mapping: wait until the pictures taken a
  // little apart have agreed for long enough.
  RgbImage last;
  auto sameSince = std::chrono::steady_clock::now();
  std::string state = "the window was never mapped";
  const bool settled = WaitUntil(
      [&] {
        if (!viewable()) {
          return false;
        }
        state = "the screen kept changing";
        RgbImage now = probe.Screen();
        // A compositor shows the desktop window a while after it is mapped: until then the
        // screen may stay unchanged, showing its own background.
        const int right = now.width - 1;
        const int bottom = now.height - 1;
        if (options.desktopWindow && (now.At(0, 0) != RootPatternPixel(0, 0) ||
                                      now.At(right, bottom) != RootPatternPixel(right, bottom))) {
          state = "the desktop window never showed";
          return false;
        }
        const auto time = std::chrono::steady_clock::now();
        if (!(now == last)) {
          sameSince = time;
        }
        last = std::move(now);
        return time - sameSince >= options.still;
      },
      kPatience, 150ms);
  if (!settled) {
    throw std::runtime_error("PaintDesktop: the desktop never settled: " + state);
  }
  return last;
}

}  // namespace riddled::test
