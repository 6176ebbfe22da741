// Putting a window's pixels through the two halves of one small MIT-SHM segment.
#include "platform/x11/X11WindowOutput.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/x11/X11Handles.h"
#include "platform/x11/X11SharedSegment.h"

namespace riddled::platform::x11 {

namespace {

const char* const kWhat = "failed to show the window";
// One half of the segment: a few hundred pages, and few enough round trips for a whole screen.
constexpr std::size_t kHalfBytes = 1 << 20;

}  // namespace

struct X11WindowOutput::Connection {
  DisplayHandle display;
  ::Window window = 0;
  GC gc{};
  int pitch = 0;
  int halfRows = 0;
  std::optional<SharedSegment> segment;
  // Without MIT-SHM: plain memory, which Xlib copies into each request as it is made.
  std::vector<std::uint8_t> plain;
  std::array<ImageHandle, 2> images;
  // Whether bands put from a half may still be unread by the server.
  std::array<bool, 2> pending{false, false};
  int half = 0;
  int usedRows = 0;

  ~Connection() {
    for (ImageHandle& image : images) {
      if (image) {
        image->data = nullptr;  // the segment or `plain` owns the pixels
      }
    }
    if (gc) {
      XFreeGC(display.get(), gc);
    }
  }

  std::uint8_t* HalfMemory(int index) {
    std::uint8_t* base =
        segment ? reinterpret_cast<std::uint8_t*>(segment->Info().shmaddr) : plain.data();
    return base + static_cast<std::size_t>(index) * static_cast<std::size_t>(halfRows) * pitch;
  }

  // Waits until the server has read every band put from a half. A round trip rather than the
  // put's completion event, which a failed request would never send.
  void WaitFor(int index) {
    if (pending[static_cast<std::size_t>(index)]) {
      XSync(display.get(), False);
      pending = {false, false};
    }
  }
};

X11WindowOutput::X11WindowOutput(SDL_Window* window) : connection_(std::make_unique<Connection>()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    throw PlatformError(kWhat, "the window is not an X11 window");
  }
  Connection& c = *connection_;
  c.display.reset(XOpenDisplay(DisplayString(info.info.x11.display)));
  if (!c.display) {
    throw PlatformError(kWhat, "cannot open the X display");
  }
  IgnoreErrorsOf(c.display.get());
  Display* display = c.display.get();
  c.window = info.info.x11.window;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, c.window, &attributes)) {
    throw PlatformError(kWhat, "the window went away");
  }
  c.pitch = attributes.width * 4;
  c.halfRows = std::max(1, static_cast<int>(kHalfBytes / static_cast<std::size_t>(c.pitch)));
  const auto width = static_cast<unsigned>(attributes.width);
  const auto rows = static_cast<unsigned>(c.halfRows);
  const auto depth = static_cast<unsigned>(attributes.depth);
  const std::size_t bytes = 2 * static_cast<std::size_t>(c.halfRows) * c.pitch;
  if (XShmQueryExtension(display)) {
    c.segment.emplace(display, bytes);
    if (!c.segment->Attached()) {
      c.segment.reset();
    }
  }
  for (int index = 0; index < 2; ++index) {
    ImageHandle& image = c.images[static_cast<std::size_t>(index)];
    if (c.segment) {
      image.reset(XShmCreateImage(display, attributes.visual, depth, ZPixmap, nullptr,
                                  &c.segment->Info(), width, rows));
    } else {
      image.reset(XCreateImage(display, attributes.visual, depth, ZPixmap, 0, nullptr, width, rows,
                               32, c.pitch));
    }
    if (!image || !IsXrgb(*image) || image->bytes_per_line != c.pitch) {
      throw PlatformError(kWhat, "the window does not take 32-bit RGB pixels");
    }
  }
  if (!c.segment) {
    c.plain.resize(bytes);
  }
  for (int index = 0; index < 2; ++index) {
    c.images[static_cast<std::size_t>(index)]->data = reinterpret_cast<char*>(c.HalfMemory(index));
  }
  c.gc = XCreateGC(display, c.window, 0, nullptr);
}

// The segment is detached after the server has read every band put from it: requests are
// handled in order.
X11WindowOutput::~X11WindowOutput() = default;

void X11WindowOutput::Send(const ScreenRect& rect, const Draw& draw) {
  Connection& c = *connection_;
  for (int top = rect.y; top < rect.y + rect.height;) {
    int rows = std::min(c.halfRows, rect.y + rect.height - top);
    if (c.usedRows + rows > c.halfRows) {
      // This half is full: on to the other one, once the server has read what was put from it.
      c.half = 1 - c.half;
      c.usedRows = 0;
      if (c.segment) {
        c.WaitFor(c.half);
      }
    }
    const ScreenRect band{rect.x, top, rect.width, rows};
    draw(c.HalfMemory(c.half) + static_cast<std::size_t>(c.usedRows) * c.pitch, c.pitch, band);
    XImage* image = c.images[static_cast<std::size_t>(c.half)].get();
    const auto width = static_cast<unsigned>(band.width);
    const auto height = static_cast<unsigned>(rows);
    if (c.segment) {
      XShmPutImage(c.display.get(), c.window, c.gc, image, 0, c.usedRows, band.x, band.y, width,
                   height, False);
      c.pending[static_cast<std::size_t>(c.half)] = true;
    } else {
      XPutImage(c.display.get(), c.window, c.gc, image, 0, c.usedRows, band.x, band.y, width,
                height);
    }
    c.usedRows += rows;
    top += rows;
  }
}

void X11WindowOutput::Flush() { XFlush(connection_->display.get()); }

}  // namespace riddled::platform::x11
