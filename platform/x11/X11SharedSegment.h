// A System V shared-memory segment attached to this process and to an X server, for MIT-SHM.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/x11/X11Handles.h"
#include "platform/x11/X11ShmConnection.h"

namespace riddled::platform::x11 {

// A band of pixels passed through a shared segment: 1 MiB, a few hundred pages. A segment holds
// two, so that one can be filled while the server reads the other.
constexpr std::size_t kBandBytes = 1 << 20;
constexpr std::size_t kSegmentBytes = 2 * kBandBytes;

// Marked for removal as soon as it is made, so that it goes away with the last detach, even when
// the program crashes. Check Attached() before use: the X server may refuse it (a remote display).
class SharedSegment {
 public:
  SharedSegment(Display* display, std::size_t size);
  ~SharedSegment();
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  bool Attached() const { return attached_; }
  XShmSegmentInfo& Info() { return info_; }
  std::size_t Size() const { return size_; }

 private:
  Display* display_;
  XShmSegmentInfo info_{};
  std::size_t size_;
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

struct ShmConnection {
  DisplayHandle display;
  // kSegmentBytes, when the server takes shared memory.
  std::optional<SharedSegment> segment;
  // The whole screen as read ahead, while its picture is kept: frames show its pixels straight
  // from there.
  std::weak_ptr<SharedSegment> screen;
};

// 32-bit XRGB, little-endian, the layout of SDL's RGB888.
inline bool IsXrgb(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
         image.blue_mask == 0xff && image.byte_order == LSBFirst;
}

// 16-bit RGB565, little-endian, the layout of SDL's RGB565.
inline bool IsRgb565(const XImage& image) {
  return image.bits_per_pixel == 16 && image.red_mask == 0xf800 && image.green_mask == 0x07e0 &&
         image.blue_mask == 0x001f && image.byte_order == LSBFirst;
}

// 32-bit x2r10g10b10, little-endian, a 30-bit screen's: SDL's ARGB2101010 with the top two bits
// unused.
inline bool IsXrgb2101010(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0x3ff00000 &&
         image.green_mask == 0xffc00 && image.blue_mask == 0x3ff && image.byte_order == LSBFirst;
}

// Errors on `display` are seen through the calls' own results. They are kept from Xlib's
// process-wide handler, which would end the program, by a hook on this connection alone: swapping
// that handler would race with another thread's connection. Only for connections of our own.
void IgnoreErrorsOf(Display* display);

}  // namespace riddled::platform::x11
