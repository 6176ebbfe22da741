// Putting a window's pixels through the two halves of one small MIT-SHM segment.
#include "platform/x11/X11WindowOutput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Handles.h"
#include "platform/x11/X11SharedSegment.h"

namespace riddled::platform::x11 {

namespace {

const char* const kWhat = "failed to show the window";

}  // namespace

struct X11WindowOutput::State {
  std::string displayName;
  ::Window window = 0;
  int width = 0;
  int height = 0;
  pixels::PixelFormat format = pixels::PixelFormat::Xrgb8888;
  int bitsPerPixel = 32;
  int pitch = 0;
  int halfRows = 0;
  std::shared_ptr<ShmConnectionHandoff> handoff;
  // Made, or taken from the handoff, when the first band is sent.
  ShmConnectionHandle connection;
  GC gc{};
  // Without MIT-SHM: plain memory, which Xlib copies into each request as it is made.
  std::vector<std::uint8_t> plain;
  std::array<ImageHandle, 2> images;
  // The window's, on `connection`.
  Visual* visual = nullptr;
  unsigned depth = 0;
  // The whole window over the kept screen's segment, made at the first PutKept.
  ImageHandle keptImage;
  // Whether bands put from a half may still be unread by the server.
  std::array<bool, 2> pending{false, false};
  int half = 0;
  int usedRows = 0;

  ~State() {
    if (keptImage) {
      keptImage->data = nullptr;  // the kept screen owns the pixels
    }
    for (ImageHandle& image : images) {
      if (image) {
        image->data = nullptr;  // the segment or `plain` owns the pixels
      }
    }
    if (gc) {
      XFreeGC(connection->display.get(), gc);
    }
  }

  Display* display() const { return connection->display.get(); }

  std::uint8_t* HalfMemory(int index) {
    std::uint8_t* base = connection->segment
                             ? reinterpret_cast<std::uint8_t*>(connection->segment->Info().shmaddr)
                             : plain.data();
    return base + static_cast<std::size_t>(index) * kBandBytes;
  }

  // The connection, the images over the segment's halves and the GC, made for the first band.
  void Start() {
    if (handoff) {
      connection = handoff->Take();
    }
    if (!connection || !connection->display) {
      connection.reset(new ShmConnection);
      connection->display = OpenDisplay(kWhat, displayName.c_str());
      IgnoreErrorsOf(display());
    }
    if (!connection->segment && XShmQueryExtension(display())) {
      connection->segment.emplace(display(), kSegmentBytes);
    }
    if (connection->segment && !connection->segment->Attached()) {
      connection->segment.reset();
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display(), window, &attributes)) {
      throw PlatformError(kWhat, "the window went away");
    }
    visual = attributes.visual;
    depth = static_cast<unsigned>(attributes.depth);
    const auto rows = static_cast<unsigned>(halfRows);
    if (!connection->segment) {
      plain.resize(kSegmentBytes);
    }
    for (int index = 0; index < 2; ++index) {
      ImageHandle& image = images[static_cast<std::size_t>(index)];
      if (connection->segment) {
        image.reset(XShmCreateImage(display(), attributes.visual, depth, ZPixmap, nullptr,
                                    &connection->segment->Info(), static_cast<unsigned>(width),
                                    rows));
      } else {
        image.reset(XCreateImage(display(), attributes.visual, depth, ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), rows, bitsPerPixel, pitch));
      }
      if (!image || image->bits_per_pixel != bitsPerPixel || image->bytes_per_line != pitch) {
        throw PlatformError(kWhat, "the window's pixel format changed");
      }
      image->data = reinterpret_cast<char*>(HalfMemory(index));
    }
    gc = XCreateGC(display(), window, 0, nullptr);
  }

  // Waits until the server has read every band put from a half. A round trip rather than the
  // put's completion event, which a failed request would never send.
  void WaitFor(int index) {
    if (pending[static_cast<std::size_t>(index)]) {
      XSync(display(), False);
      pending = {false, false};
    }
  }
};

X11WindowOutput::X11WindowOutput(Display* display, ::Window window,
                                 std::shared_ptr<ShmConnectionHandoff> handoff)
    : state_(std::make_unique<State>()) {
  // Checked now, on the window's connection, so that a window that cannot be shown fails before
  // it is.
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    throw PlatformError(kWhat, "the window went away");
  }
  const ImageHandle probe(XCreateImage(display, attributes.visual,
                                       static_cast<unsigned>(attributes.depth), ZPixmap, 0, nullptr,
                                       1, 1, 32, 0));
  if (!probe || !(IsXrgb(*probe) || IsRgb565(*probe) || IsXrgb2101010(*probe))) {
    throw PlatformError(kWhat, "the window takes none of 32-bit RGB, 16-bit RGB565 and 30-bit RGB");
  }
  State& state = *state_;
  state.format = IsRgb565(*probe)        ? pixels::PixelFormat::Rgb565
                 : IsXrgb2101010(*probe) ? pixels::PixelFormat::Xrgb2101010
                                         : pixels::PixelFormat::Xrgb8888;
  state.displayName = DisplayString(display);
  state.window = window;
  state.width = attributes.width;
  state.height = attributes.height;
  state.bitsPerPixel = probe->bits_per_pixel;
  state.pitch = attributes.width * (state.bitsPerPixel / 8);
  state.handoff = std::move(handoff);
  state.halfRows = static_cast<int>(kBandBytes / static_cast<std::size_t>(state.pitch));
  if (state.halfRows < 1) {
    throw PlatformError(kWhat, "the window is too wide");
  }
}

X11WindowOutput::~X11WindowOutput() = default;

pixels::PixelFormat X11WindowOutput::Format() const { return state_->format; }
int X11WindowOutput::BitsPerPixel() const { return state_->bitsPerPixel; }
int X11WindowOutput::Width() const { return state_->width; }
int X11WindowOutput::Height() const { return state_->height; }

void X11WindowOutput::Send(const Rect& rect, const Draw& draw) {
  State& s = *state_;
  if (!s.gc) {
    s.Start();
  }
  for (int top = rect.y; top < rect.y + rect.height;) {
    const int rows = std::min(s.halfRows, rect.y + rect.height - top);
    if (s.usedRows + rows > s.halfRows) {
      // This half is full: on to the other one, once the server has read what was put from it.
      s.half = 1 - s.half;
      s.usedRows = 0;
      s.WaitFor(s.half);
    }
    const Rect band{rect.x, top, rect.width, rows};
    draw(s.HalfMemory(s.half) + static_cast<std::size_t>(s.usedRows) * s.pitch, s.pitch, band);
    XImage* image = s.images[static_cast<std::size_t>(s.half)].get();
    const auto width = static_cast<unsigned>(band.width);
    const auto height = static_cast<unsigned>(rows);
    if (s.connection->segment) {
      XShmPutImage(s.display(), s.window, s.gc, image, 0, s.usedRows, band.x, band.y, width, height,
                   False);
      s.pending[static_cast<std::size_t>(s.half)] = true;
    } else {
      XPutImage(s.display(), s.window, s.gc, image, 0, s.usedRows, band.x, band.y, width, height);
    }
    s.usedRows += rows;
    top += rows;
  }
}

bool X11WindowOutput::Keeps(const std::uint8_t* pixels, int pitch) {
  State& s = *state_;
  if (!s.gc) {
    s.Start();
  }
  const std::shared_ptr<SharedSegment> screen = s.connection->screen.lock();
  if (!screen || s.bitsPerPixel != 32 || pitch != s.pitch) {
    return false;
  }
  const auto* const base = reinterpret_cast<const std::uint8_t*>(screen->Info().shmaddr);
  const std::size_t bytes = static_cast<std::size_t>(s.pitch) * static_cast<std::size_t>(s.height);
  return pixels >= base && bytes <= screen->Size() &&
         static_cast<std::size_t>(pixels - base) <= screen->Size() - bytes;
}

void X11WindowOutput::PutKept(const std::uint8_t* pixels, const Rect& rect) {
  State& s = *state_;
  const std::shared_ptr<SharedSegment> screen = s.connection->screen.lock();
  if (!s.keptImage) {
    s.keptImage.reset(XShmCreateImage(s.display(), s.visual, s.depth, ZPixmap, nullptr,
                                      &screen->Info(), static_cast<unsigned>(s.width),
                                      static_cast<unsigned>(s.height)));
    if (!s.keptImage || s.keptImage->bytes_per_line != s.pitch) {
      throw PlatformError(kWhat, "the window's pixel format changed");
    }
  }
  // Where the pixels lie in the segment: Xlib takes the image's offset from it.
  s.keptImage->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
  s.keptImage->obdata = reinterpret_cast<char*>(&screen->Info());
  XShmPutImage(s.display(), s.window, s.gc, s.keptImage.get(), rect.x, rect.y, rect.x, rect.y,
               static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), False);
}

void X11WindowOutput::Flush() {
  if (state_->gc) {
    XFlush(state_->display());
  }
}

}  // namespace riddled::platform::x11
