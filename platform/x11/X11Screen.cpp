// Reading a rectangle of the X screen through MIT-SHM, or a plain image request without it.
#include "platform/x11/X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Handles.h"
#include "platform/x11/X11SharedSegment.h"

namespace riddled::platform::x11 {

namespace {

const char* const kWhat = "failed to read the screen";

// Each channel's top bits repeated into its low ones: 0x1f becomes 0xff, 0 stays 0.
std::uint32_t XrgbFrom565(std::uint16_t pixel) {
  const std::uint32_t red = (pixel >> 11) & 0x1f;
  const std::uint32_t green = (pixel >> 5) & 0x3f;
  const std::uint32_t blue = pixel & 0x1f;
  return (red << 3 | red >> 2) << 16 | (green << 2 | green >> 4) << 8 | (blue << 3 | blue >> 2);
}

// XWayland answers a read of the root window with a black picture instead of an error.
bool IsBlankUnderWayland(std::span<const std::uint8_t> pixels) {
  if (!std::getenv("WAYLAND_DISPLAY")) {
    return false;
  }
  return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

namespace {

DisplayHandle OpenScreenDisplay() {
  DisplayHandle display = OpenDisplay(kWhat);
  IgnoreErrorsOf(display.get());
  return display;
}

void ReadFrom(const DisplayHandle& display, const Rect& rect, const ScreenPixelsUse& use) {
  const int screen = DefaultScreen(display.get());
  const ::Window root = RootWindow(display.get(), screen);
  Visual* visual = DefaultVisual(display.get(), screen);
  const int depth = DefaultDepth(display.get(), screen);
  const auto width = static_cast<unsigned>(rect.width);
  const auto height = static_cast<unsigned>(rect.height);

  auto hand = [&](XImage& image) {
    std::span<const std::uint8_t> pixels(reinterpret_cast<const std::uint8_t*>(image.data),
                                         static_cast<std::size_t>(image.bytes_per_line) * height);
    if (IsBlankUnderWayland(pixels)) {
      throw PlatformError(kWhat, "this Wayland session does not let X programs see the screen");
    }
    if (IsXrgb(image) || IsXrgb2101010(image)) {
      use(pixels, image.bytes_per_line);
      return;
    }
    if (!IsRgb565(image)) {
      throw PlatformError(kWhat, "the screen's colour depth (" + std::to_string(image.depth) +
                                     " bits) is not one riddled shows: 16, 24 or 30");
    }
    // Widened the way the window's 16-bit surface narrows it again, so every pixel comes back
    // as it was.
    std::vector<std::uint32_t> wide(static_cast<std::size_t>(width) * height);
    for (unsigned y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint16_t*>(
          image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line);
      for (unsigned x = 0; x < width; ++x) {
        wide[static_cast<std::size_t>(y) * width + x] = XrgbFrom565(row[x]);
      }
    }
    use(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(wide.data()),
                                      wide.size() * sizeof(std::uint32_t)),
        static_cast<int>(width * sizeof(std::uint32_t)));
  };

  if (XShmQueryExtension(display.get())) {
    ImageHandle image(XShmCreateImage(display.get(), visual, static_cast<unsigned>(depth), ZPixmap,
                                      nullptr, nullptr, width, height));
    if (image) {
      SharedSegment segment(display.get(),
                            static_cast<std::size_t>(image->bytes_per_line) * height);
      if (segment.Attached()) {
        const SegmentLoan loan(*image, segment);
        if (XShmGetImage(display.get(), root, image.get(), rect.x, rect.y, AllPlanes)) {
          hand(*image);
          return;
        }
      }
    }
  }
  // No shared memory with this X server (a remote display): ask for the pixels in a reply.
  ImageHandle image(
      XGetImage(display.get(), root, rect.x, rect.y, width, height, AllPlanes, ZPixmap));
  if (!image) {
    // Xlib gives no image as well when it has no memory to put the pixels in.
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    if (void* room = std::malloc(bytes)) {
      std::free(room);
    } else {
      throw PlatformError(kWhat, "no memory for the screen's picture");
    }
    throw PlatformError(kWhat, "the X server refused to give the screen's pixels");
  }
  hand(*image);
}

}  // namespace

void ReadX11Screen(const Rect& rect, const ScreenPixelsUse& use) {
  ReadFrom(OpenScreenDisplay(), rect, use);
}

X11ScreenPrefetch::X11ScreenPrefetch()
    : connection_(new ShmConnection), thread_([this] { Read(); }) {}

X11ScreenPrefetch::~X11ScreenPrefetch() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

void X11ScreenPrefetch::Read() {
  try {
    connection_->display = OpenScreenDisplay();
    const DisplayHandle& display = connection_->display;
    const int screen = DefaultScreen(display.get());
    const ::Window root = RootWindow(display.get(), screen);
    area_ = {0, 0, DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
    if (!XShmQueryExtension(display.get())) {
      return;
    }
    pitch_ = area_.width * 4;
    const std::size_t size = static_cast<std::size_t>(pitch_) * area_.height;
    // The frames' small segment, made now so that the first frame finds it attached.
    SharedSegment& bands = connection_->segment.emplace(display.get(), kSegmentBytes);
    if (!bands.Attached()) {
      connection_->segment.reset();
      return;
    }
    // The screen goes straight into shared memory that the picture then keeps: no copy of it is
    // made, and frames show it from there with no copy either.
    screen_ = std::make_shared<SharedSegment>(display.get(), size);
    if (!screen_->Attached()) {
      screen_.reset();
      return;
    }
    auto* const pixels = reinterpret_cast<std::uint8_t*>(screen_->Info().shmaddr);
    // This process makes the segment's pages on a thread of its own meanwhile, ahead of the
    // bands below, so that the X server finds most of them made rather than faulting each in
    // while it writes.
    const std::jthread pages([pixels, size] { madvise(pixels, size, MADV_POPULATE_WRITE); });
    // Read in bands of 1 MiB: the pages made ahead are then written by the server as they come.
    const int bandRows =
        std::max(1, static_cast<int>(kBandBytes / static_cast<std::size_t>(pitch_)));
    ImageHandle image(XShmCreateImage(display.get(), DefaultVisual(display.get(), screen),
                                      static_cast<unsigned>(DefaultDepth(display.get(), screen)),
                                      ZPixmap, nullptr, nullptr, static_cast<unsigned>(area_.width),
                                      static_cast<unsigned>(bandRows)));
    if (!image || !(IsXrgb(*image) || IsXrgb2101010(*image)) || image->bytes_per_line != pitch_) {
      return;
    }
    const SegmentLoan loan(*image, *screen_);
    for (int top = 0; top < area_.height; top += bandRows) {
      // The last band is shorter: the image is made that high for the one request.
      image->height = std::min(bandRows, area_.height - top);
      image->data = reinterpret_cast<char*>(pixels + static_cast<std::size_t>(top) * pitch_);
      if (!XShmGetImage(display.get(), root, image.get(), 0, top, AllPlanes)) {
        return;
      }
    }
    // The same checks as a direct read: XWayland's black picture is left to it to report.
    ready_ = !IsBlankUnderWayland(std::span<const std::uint8_t>(pixels, size));
    if (ready_) {
      connection_->screen = screen_;
    }
  } catch (const std::exception&) {
    // A plain failure: the caller reads the screen itself and reports what it meets.
  }
}

ShmConnectionHandle X11ScreenPrefetch::ReleaseConnection() {
  if (thread_.joinable()) {
    thread_.join();
  }
  return std::move(connection_);
}

bool X11ScreenPrefetch::Take(const Rect& rect, const ScreenPixelsUse& use) {
  if (thread_.joinable()) {
    thread_.join();
  }
  if (!ready_ || rect.Empty() || Intersection(rect, area_) != rect) {
    return false;
  }
  const std::size_t first = static_cast<std::size_t>(rect.y - area_.y) * pitch_ +
                            static_cast<std::size_t>(rect.x - area_.x) * 4;
  const std::size_t length =
      static_cast<std::size_t>(rect.height - 1) * pitch_ + static_cast<std::size_t>(rect.width) * 4;
  use(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(screen_->Info().shmaddr) + first, length),
      pitch_);
  return true;
}

namespace {

// The pixels read ahead, kept in the buffer they were read into.
class KeptBuffer : public KeptScreen {
 public:
  KeptBuffer(std::shared_ptr<SharedSegment> buffer, std::span<const std::uint8_t> pixels, int pitch)
      : buffer_(std::move(buffer)), pixels_(pixels), pitch_(pitch) {}
  std::span<const std::uint8_t> Pixels() const override { return pixels_; }
  int Pitch() const override { return pitch_; }

 private:
  std::shared_ptr<SharedSegment> buffer_;
  std::span<const std::uint8_t> pixels_;
  int pitch_;
};

}  // namespace

void X11ScreenReader::Read(const Rect& area, int width, int height, const ScreenPixelsUse& use) {
  if (width != area.width || height != area.height) {
    throw PlatformError("failed to read the screen",
                        "an X screen has no pixels but its own to read the area in");
  }
  ReadX11Screen(area, use);
}

X11ScreenReader::X11ScreenReader(std::shared_ptr<ShmConnectionHandoff> handoff)
    : handoff_(std::move(handoff)) {}

std::unique_ptr<KeptScreen> X11ScreenReader::TakeReadAhead(const Rect& area) {
  // Taken once: the thread ends here, whatever the read gave, and its connection goes on to the
  // window's frames or is closed.
  const std::unique_ptr<X11ScreenPrefetch> prefetch = std::move(prefetch_);
  if (!prefetch) {
    return nullptr;
  }
  if (handoff_) {
    handoff_->Give(prefetch->ReleaseConnection());
  }
  std::span<const std::uint8_t> pixels;
  int pitch = 0;
  if (!prefetch->Take(area, [&](std::span<const std::uint8_t> read, int readPitch) {
        pixels = read;
        pitch = readPitch;
      })) {
    return nullptr;
  }
  return std::make_unique<KeptBuffer>(prefetch->ReleaseScreen(), pixels, pitch);
}

}  // namespace riddled::platform::x11
