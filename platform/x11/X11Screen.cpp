// Reading a rectangle of the X screen through MIT-SHM, or a plain image request without it.
#include "platform/x11/X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformError.h"

// Last, for XESetError: it defines min, max and Data as macros, which nothing else may see.
#include <X11/Xlibint.h>
#undef min
#undef max
#undef Data

namespace riddled::platform::x11 {

namespace {

const char* const kWhat = "failed to read the screen";
// A band of the screen read ahead: 1 MiB, a few hundred pages.
constexpr std::size_t kBandBytes = 1 << 20;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// Errors are seen through the calls' own results. They are kept from Xlib's process-wide handler,
// which would end the program, by a hook on this connection alone: swapping that handler would
// race with another thread's connection (SDL's, while the screen is read ahead on a thread).
int IgnoreError(Display*, xError*, XExtCodes*, int* result) {
  *result = 0;
  return 1;
}

void IgnoreErrorsOf(Display* display) {
  if (XExtCodes* codes = XAddExtension(display)) {
    XESetError(display, codes->extension, IgnoreError);
  }
}

// A shared-memory segment attached to this process and to the X server.
class SharedSegment {
 public:
  SharedSegment(Display* display, std::size_t size) : display_(display) {
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info_.shmid < 0) {
      return;
    }
    void* address = shmat(info_.shmid, nullptr, 0);
    // Marked for removal at once, so the segment goes away with the last detach, even on a crash.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
      return;
    }
    info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = False;
    attached_ = XShmAttach(display_, &info_) && XSync(display_, False);
  }
  ~SharedSegment() {
    if (attached_) {
      XShmDetach(display_, &info_);
      XSync(display_, False);
    }
    if (info_.shmaddr) {
      shmdt(info_.shmaddr);
    }
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  bool Attached() const { return attached_; }
  XShmSegmentInfo& Info() { return info_; }

 private:
  Display* display_;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

// Lends a shared segment's memory to an image for as long as it lives: the pixels belong to the
// segment, and the image must not free them when it is destroyed.
class SegmentLoan {
 public:
  SegmentLoan(XImage& image, SharedSegment& segment) : image_(image) {
    image_.data = segment.Info().shmaddr;
    image_.obdata = reinterpret_cast<char*>(&segment.Info());
  }
  ~SegmentLoan() { image_.data = nullptr; }
  SegmentLoan(const SegmentLoan&) = delete;
  SegmentLoan& operator=(const SegmentLoan&) = delete;

 private:
  XImage& image_;
};

bool IsXrgb(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
         image.blue_mask == 0xff && image.byte_order == LSBFirst;
}

bool IsRgb565(const XImage& image) {
  return image.bits_per_pixel == 16 && image.red_mask == 0xf800 && image.green_mask == 0x07e0 &&
         image.blue_mask == 0x001f && image.byte_order == LSBFirst;
}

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

DisplayHandle OpenDisplay() {
  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) {
    throw PlatformError(kWhat, "cannot open the X display");
  }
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
    if (IsXrgb(image)) {
      use(pixels, image.bytes_per_line);
      return;
    }
    if (!IsRgb565(image)) {
      throw PlatformError(kWhat, "the screen's colour depth (" + std::to_string(image.depth) +
                                     " bits) is not one riddled shows: 16 or 24");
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
    throw PlatformError(kWhat, "the X server refused to give the screen's pixels");
  }
  hand(*image);
}

}  // namespace

void ReadX11Screen(const Rect& rect, const ScreenPixelsUse& use) {
  ReadFrom(OpenDisplay(), rect, use);
}

PixelBuffer::PixelBuffer(std::size_t size) : size_(size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) {
    throw PlatformError(kWhat, "no memory for the screen's picture");
  }
  // Huge pages where the kernel offers them: at 4 KiB a page, faulting in a screen's worth of
  // fresh memory costs more than copying the pixels into it.
  madvise(address, size, MADV_HUGEPAGE);
  data_ = static_cast<std::uint8_t*>(address);
}

PixelBuffer::~PixelBuffer() {
  if (data_) {
    munmap(data_, size_);
  }
}

X11ScreenPrefetch::X11ScreenPrefetch() : thread_([this] { Read(); }) {}

X11ScreenPrefetch::~X11ScreenPrefetch() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

void X11ScreenPrefetch::Read() {
  try {
    DisplayHandle display = OpenDisplay();
    const int screen = DefaultScreen(display.get());
    const ::Window root = RootWindow(display.get(), screen);
    area_ = {0, 0, DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
    if (!XShmQueryExtension(display.get())) {
      return;
    }
    pitch_ = area_.width * 4;
    pixels_ = std::make_unique<PixelBuffer>(static_cast<std::size_t>(pitch_) * area_.height);
    // Read in bands through one small segment: the X server then writes into the same few
    // pages again and again instead of faulting in a whole screen of fresh shared memory, which
    // took most of a read and held up SDL's own requests meanwhile.
    const int bandRows =
        std::max(1, static_cast<int>(kBandBytes / static_cast<std::size_t>(pitch_)));
    ImageHandle image(XShmCreateImage(display.get(), DefaultVisual(display.get(), screen),
                                      static_cast<unsigned>(DefaultDepth(display.get(), screen)),
                                      ZPixmap, nullptr, nullptr, static_cast<unsigned>(area_.width),
                                      static_cast<unsigned>(bandRows)));
    if (!image || !IsXrgb(*image) || image->bytes_per_line != pitch_) {
      return;
    }
    SharedSegment segment(display.get(), static_cast<std::size_t>(pitch_) * bandRows);
    if (!segment.Attached()) {
      return;
    }
    const SegmentLoan loan(*image, segment);
    for (int top = 0; top < area_.height; top += bandRows) {
      const int rows = std::min(bandRows, area_.height - top);
      // The last band is shorter: the image is made that high for the one request.
      image->height = rows;
      if (!XShmGetImage(display.get(), root, image.get(), 0, top, AllPlanes)) {
        return;
      }
      std::memcpy(pixels_->Bytes() + static_cast<std::size_t>(top) * pitch_, segment.Info().shmaddr,
                  static_cast<std::size_t>(pitch_) * rows);
    }
    // The same checks as a direct read: XWayland's black picture is left to it to report.
    ready_ = !IsBlankUnderWayland(std::span<const std::uint8_t>(
        pixels_->Bytes(), static_cast<std::size_t>(pitch_) * area_.height));
  } catch (const std::exception&) {
    // A plain failure: the caller reads the screen itself and reports what it meets.
  }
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
  use(std::span<const std::uint8_t>(pixels_->Bytes() + first, length), pitch_);
  return true;
}

namespace {

// The pixels read ahead, kept in the buffer they were read into.
class KeptBuffer : public KeptScreen {
 public:
  KeptBuffer(std::unique_ptr<PixelBuffer> buffer, std::span<const std::uint8_t> pixels, int pitch)
      : buffer_(std::move(buffer)), pixels_(pixels), pitch_(pitch) {}
  std::span<const std::uint8_t> Pixels() const override { return pixels_; }
  int Pitch() const override { return pitch_; }

 private:
  std::unique_ptr<PixelBuffer> buffer_;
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

std::unique_ptr<KeptScreen> X11ScreenReader::TakeReadAhead(const Rect& area) {
  // Taken once: the thread and its connection end here, whatever the read gave.
  const std::unique_ptr<X11ScreenPrefetch> prefetch = std::move(prefetch_);
  if (!prefetch) {
    return nullptr;
  }
  std::span<const std::uint8_t> pixels;
  int pitch = 0;
  if (!prefetch->Take(area, [&](std::span<const std::uint8_t> read, int readPitch) {
        pixels = read;
        pitch = readPitch;
      })) {
    return nullptr;
  }
  return std::make_unique<KeptBuffer>(prefetch->ReleaseBuffer(), pixels, pitch);
}

}  // namespace riddled::platform::x11
