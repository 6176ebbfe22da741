// Reading a rectangle of the X screen through MIT-SHM, or a plain image request without it.
#include "platform/sdl/X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/PlatformError.h"

namespace riddled::platform::sdl {

namespace {

const char* const kWhat = "failed to read the screen";

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// Errors are seen through the calls' own results; Xlib's default handler would end the program.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class ErrorHandlerScope {
 public:
  ErrorHandlerScope() : previous_(XSetErrorHandler(IgnoreXError)) {}
  ~ErrorHandlerScope() { XSetErrorHandler(previous_); }
  ErrorHandlerScope(const ErrorHandlerScope&) = delete;
  ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;

 private:
  int (*previous_)(Display*, XErrorEvent*);
};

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

bool IsXrgb(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
         image.blue_mask == 0xff && image.byte_order == LSBFirst;
}

// XWayland answers a read of the root window with a black picture instead of an error.
bool IsBlankUnderWayland(std::span<const std::uint8_t> pixels) {
  if (!std::getenv("WAYLAND_DISPLAY")) {
    return false;
  }
  return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

void ReadX11Screen(const ScreenRect& rect,
                   const std::function<void(std::span<const std::uint8_t>, int)>& use) {
  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) {
    throw PlatformError(kWhat, "cannot open the X display");
  }
  ErrorHandlerScope errors;
  const int screen = DefaultScreen(display.get());
  const ::Window root = RootWindow(display.get(), screen);
  Visual* visual = DefaultVisual(display.get(), screen);
  const int depth = DefaultDepth(display.get(), screen);
  const auto width = static_cast<unsigned>(rect.width);
  const auto height = static_cast<unsigned>(rect.height);

  auto hand = [&](XImage& image) {
    if (!IsXrgb(image)) {
      throw PlatformError(kWhat, "the screen's pixel format (" +
                                     std::to_string(image.bits_per_pixel) +
                                     " bits) is not 32-bit RGB");
    }
    std::span<const std::uint8_t> pixels(reinterpret_cast<const std::uint8_t*>(image.data),
                                         static_cast<std::size_t>(image.bytes_per_line) * height);
    if (IsBlankUnderWayland(pixels)) {
      throw PlatformError(kWhat, "this Wayland session does not let X programs see the screen");
    }
    use(pixels, image.bytes_per_line);
  };

  if (XShmQueryExtension(display.get())) {
    ImageHandle image(XShmCreateImage(display.get(), visual, static_cast<unsigned>(depth), ZPixmap,
                                      nullptr, nullptr, width, height));
    if (image) {
      SharedSegment segment(display.get(),
                            static_cast<std::size_t>(image->bytes_per_line) * height);
      if (segment.Attached()) {
        // The pixels belong to the segment, not to the image, which must not free them.
        struct DataLoan {
          XImage* image;
          ~DataLoan() { image->data = nullptr; }
        } loan{image.get()};
        image->data = segment.Info().shmaddr;
        image->obdata = reinterpret_cast<char*>(&segment.Info());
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

}  // namespace riddled::platform::sdl
