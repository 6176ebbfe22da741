// The tests' own X connection: what is on the screen, what the pointer looks like, which windows
// are up, and XTest input at exact pixels.
#include "tests/support/ScreenProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/x11/X11Handles.h"

namespace riddled::test {

namespace {

using platform::x11::ImageHandle;
using platform::x11::XFreeDeleter;

// Windows come and go while the tests look at them; a vanished window is not an error here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// A 32-bit property's values, empty when it is missing.
std::vector<unsigned long> Property32(Display* display, ::Window window, const char* name,
                                      Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  // False makes the server create an unknown atom, so a name nobody has used simply leads to a
  // missing property.
  const Atom property = XInternAtom(display, name, False);
  // The length is counted in 32-bit units, so at most 1024 values are read. A property of another
  // type is reported with no items and so comes back empty.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format,
                         &count, &after, &raw) != Success) {
    return {};
  }
  // Takes ownership before the checks below, so every return frees Xlib's buffer.
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (!data || format != 32) {
    return {};
  }
  // Xlib hands 32-bit properties over as an array of long.
  const auto* values = reinterpret_cast<const unsigned long*>(data.get());
  return {values, values + count};
}

// Where a channel's mask starts and how many bits it has.
struct ChannelBits {
  int shift = 0;
  int bits = 0;
};

// For the mask 0xf800 this gives shift 11 and 5 bits. The mask's bits must be contiguous, as only
// the first run is counted.
ChannelBits BitsOf(unsigned long mask) {
  ChannelBits channel;
  // Without this return the search for the lowest set bit would never end.
  if (mask == 0) {
    return channel;
  }
  while (!((mask >> channel.shift) & 1)) ++channel.shift;
  while ((mask >> (channel.shift + channel.bits)) & 1) ++channel.bits;
  return channel;
}

// One channel of a pixel, picked out by its mask, as 8 bits.
std::uint32_t Widened(unsigned long pixel, unsigned long mask) {
  if (mask == 0) {
    return 0;
  }
  const auto [shift, bits] = BitsOf(mask);
  const auto value = static_cast<std::uint32_t>((pixel & mask) >> shift);
  // A channel wider than 8 bits keeps its top 8: a 10-bit value is shifted right by 2.
  if (bits >= 8) {
    return value >> (bits - 8);
  }
  std::uint32_t wide = 0;
  // Repeats the value until at least 8 bits are filled, then the return drops the surplus low
  // bits. The 5-bit value 10110 becomes 1011010110 after two rounds, and shifting by 2 * 5 - 8 = 2
  // leaves 10110101. Full intensity thus becomes 0xff and zero stays 0.
  for (int filled = 0; filled < 8; filled += bits) {
    wide = wide << bits | value;
  }
  return (wide >> ((8 / bits + (8 % bits ? 1 : 0)) * bits - 8)) & 0xff;
}

}  // namespace

ScreenProbe::ScreenProbe(const std::string& displayName) {
  display_ = XOpenDisplay(displayName.c_str());
  if (!display_) {
    throw std::runtime_error("ScreenProbe: cannot open " + displayName);
  }
  // The handler is one for the whole process, not just this connection. Xlib's default one would
  // end the test program at the first request for a vanished window.
  XSetErrorHandler(IgnoreErrors);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor) ||
      !XFixesQueryExtension(display_, &event, &error)) {
    // The destructor does not run when a constructor throws, so the connection is closed here.
    XCloseDisplay(display_);
    throw std::runtime_error("ScreenProbe: the X server lacks XTest or XFixes");
  }
}

ScreenProbe::~ScreenProbe() { XCloseDisplay(display_); }

int ScreenProbe::Width() const { return DisplayWidth(display_, DefaultScreen(display_)); }

int ScreenProbe::Height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

RgbImage ScreenProbe::Screen() const { return Screen({0, 0, Width(), Height()}); }

RgbImage ScreenProbe::Screen(const PixelRect& area) const {
  const int width = area.width;
  const int height = area.height;
  // The area must lie within the root window. Otherwise the server refuses the request,
  // IgnoreErrors swallows the error, and the null image leads to the throw below.
  XImage* raw =
      XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!raw) {
    throw std::runtime_error("ScreenProbe: XGetImage of the root failed");
  }
  const ImageHandle image(raw);
  RgbImage picture(width, height);
  // The common layout already has its channels where RgbImage wants them, so whole pixels can be
  // copied without a call to XGetPixel for each.
  const bool xrgb = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                    image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                    image->blue_mask == 0xff;
  for (int y = 0; y < height; ++y) {
    if (xrgb) {
      // Rows are found by bytes_per_line, since a row may be padded beyond its pixels.
      const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);
        // The top byte carries no colour in this layout, so it is cleared to keep it out of
        // comparisons.
        picture.Set(x, y, pixel & 0xffffff);
      }
    } else {
      // Other depths as 0xRRGGBB too, each channel widened by repeating its top bits: at 16 bits
      // every pixel keeps a colour of its own, so pictures still compare pixel for pixel.
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image.get(), x, y);
        picture.Set(x, y,
                    Widened(pixel, image->red_mask) << 16 | Widened(pixel, image->green_mask) << 8 |
                        Widened(pixel, image->blue_mask));
      }
    }
  }
  return picture;
}

// Returns pixel values as the server stores them, without widening to 8 bits a channel. They are
// to be compared with colours from OwnColour, not with those from Screen.
RgbImage ScreenProbe::OwnPixels() const {
  const ImageHandle image(XGetImage(display_, DefaultRootWindow(display_), 0, 0,
                                    static_cast<unsigned>(Width()), static_cast<unsigned>(Height()),
                                    AllPlanes, ZPixmap));
  if (!image) {
    throw std::runtime_error("ScreenProbe: XGetImage of the root failed");
  }
  RgbImage pixels(image->width, image->height);
  // Keeps only the bits within the depth: 0xffff at 16, 0xffffff at 24. Depth 32 stands apart
  // because shifting a 32-bit long by 32 is undefined.
  const unsigned long planes = image->depth >= 32 ? ~0ul : (1ul << image->depth) - 1;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      pixels.Set(x, y, static_cast<std::uint32_t>(XGetPixel(image.get(), x, y) & planes));
    }
  }
  return pixels;
}

// The reverse of Widened, for the default visual: with 5-6-5 masks 0xff0000 becomes 0xf800 and
// white becomes 0xffff.
std::uint32_t ScreenProbe::OwnColour(std::uint32_t rgb) const {
  const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
  auto channel = [](std::uint32_t value, unsigned long mask) {
    const auto [shift, bits] = BitsOf(mask);
    if (bits == 0) {
      return 0u;
    }
    // Narrow channels keep their top bits. Wider ones fill the new low bits from the top of the
    // value, so 0xff becomes 0x3ff at 10 bits, and at exactly 8 bits the value is unchanged.
    const std::uint32_t own =
        bits >= 8 ? value << (bits - 8) | value >> (16 - bits) : value >> (8 - bits);
    return static_cast<std::uint32_t>(own << shift);
  };
  return channel(rgb >> 16 & 0xff, visual->red_mask) |
         channel(rgb >> 8 & 0xff, visual->green_mask) | channel(rgb & 0xff, visual->blue_mask);
}

PointerImage ScreenProbe::Pointer() const {
  // The pixels lie in the same allocation as the structure, so one XFree releases both, and they
  // must be copied before cursor goes.
  std::unique_ptr<XFixesCursorImage, XFreeDeleter> cursor(XFixesGetCursorImage(display_));
  if (!cursor) {
    throw std::runtime_error("ScreenProbe: XFixesGetCursorImage failed");
  }
  PointerImage pointer;
  pointer.width = cursor->width;
  pointer.height = cursor->height;
  pointer.xhot = cursor->xhot;
  pointer.yhot = cursor->yhot;
  const std::size_t count = static_cast<std::size_t>(cursor->width) * cursor->height;
  for (std::size_t i = 0; i < count; ++i) {
    // Each pixel comes as a sign-extended unsigned long.
    pointer.argb.push_back(static_cast<std::uint32_t>(cursor->pixels[i] & 0xffffffffu));
  }
  return pointer;
}

std::optional<XWindowId> ScreenProbe::ViewableWindowOf(pid_t pid) const {
  const std::vector<XWindowId> windows = ViewableWindowsOf(pid);
  if (windows.empty()) {
    return std::nullopt;
  }
  // The search goes level by level, so this is a window nearest the root; among siblings it is the
  // lowest in the stacking order.
  return windows.front();
}

std::vector<XWindowId> ScreenProbe::ViewableWindowsOf(pid_t pid) const {
  std::vector<XWindowId> found;
  // Top-level windows are the root's children, or with a window manager its frames' children.
  std::vector<::Window> look = {DefaultRootWindow(display_)};
  // Three rounds look at the root's children, grandchildren and great-grandchildren, which leaves
  // room for a frame with a further window inside it.
  for (int depth = 0; depth < 3 && !look.empty(); ++depth) {
    std::vector<::Window> next;
    for (::Window parent : look) {
      ::Window root = 0;
      ::Window parentOfParent = 0;
      ::Window* children = nullptr;
      unsigned count = 0;
      // A window destroyed since the last round fails here and is passed over, and the search goes
      // on with the others.
      if (!XQueryTree(display_, parent, &root, &parentOfParent, &children, &count)) {
        continue;
      }
      std::unique_ptr<::Window, XFreeDeleter> owned(children);
      for (unsigned i = 0; i < count; ++i) {
        const std::vector<unsigned long> owner =
            Property32(display_, children[i], "_NET_WM_PID", XA_CARDINAL);
        XWindowAttributes attributes;
        // attributes is filled only when the call succeeds, so map_state has to be tested last.
        // IsViewable also requires every ancestor to be mapped.
        if (!owner.empty() && owner[0] == static_cast<unsigned long>(pid) &&
            XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
          found.push_back(children[i]);
          // A match is not searched further, so windows inside it are not reported as well.
          continue;
        }
        next.push_back(children[i]);
      }
    }
    look = std::move(next);
  }
  return found;
}

PixelRect ScreenProbe::RectOnScreen(XWindowId window) const {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) {
    // A window that has gone gives an empty rectangle, not an exception.
    return {};
  }
  int x = 0;
  int y = 0;
  ::Window child = 0;
  // The position in attributes is relative to the parent, which may be a window manager's frame,
  // so the window's own origin is translated to the root instead.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

bool ScreenProbe::IsUnmanaged(XWindowId window) const {
  XWindowAttributes attributes;
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XGetWindowAttributes(display_, window, &attributes) ||
      !XQueryTree(display_, window, &root, &parent, &children, &count)) {
    return false;
  }
  // The list of children is not needed, but XQueryTree allocates it and it must be freed.
  std::unique_ptr<::Window, XFreeDeleter> owned(children);
  // override_redirect asks window managers to leave the window alone; still being a direct child
  // of the root shows that none has put a frame around it.
  return attributes.override_redirect && parent == root;
}

// Replaces the whole resource string on the root. Xlib clients read it when they open their
// display, so it must be set before the program starts.
void ScreenProbe::SetResources(const std::string& resources) const {
  XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(display_, False);
}

void ScreenProbe::MovePointer(int x, int y) const {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  // XSync returns once the server has handled the motion. The program may not have acted on it
  // yet, so its reaction has to be waited for.
  XSync(display_, False);
}

void ScreenProbe::Click(int x, int y, unsigned button) const {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

// Acts wherever the pointer is, and the button stays down until a call with down false. XFlush
// only sends the request, without waiting for the server.
void ScreenProbe::Button(unsigned button, bool down) const {
  XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
  XFlush(display_);
}

void ScreenProbe::PressKeys(const std::vector<std::string>& keysyms) const {
  std::vector<KeyCode> codes;
  for (const std::string& name : keysyms) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
    // All names are looked up before any key goes down, so an unknown one throws without leaving a
    // modifier held.
    if (code == 0) {
      throw std::runtime_error("ScreenProbe: no key for " + name);
    }
    codes.push_back(code);
  }
  // Keys go down in the given order and up in reverse: Control_L then c is released as c then
  // Control_L. Shift is not added for a capital; it has to be in the list.
  for (KeyCode code : codes) {
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
  }
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  }
  XSync(display_, False);
}

void ScreenProbe::WatchForMaps() const {
  // Covers windows mapped directly under the root, from this call on; earlier maps are not
  // reported.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

bool ScreenProbe::SawAMap() const {
  // Brings every event the server has already sent into the queue, so a map just before this call
  // is seen.
  XSync(display_, False);
  XEvent event;
  bool mapped = false;
  // Takes out all the map events instead of stopping at the first, so the next call answers only
  // for what came after this one.
  while (XCheckTypedEvent(display_, MapNotify, &event)) {
    mapped = true;
  }
  return mapped;
}

}  // namespace riddled::test
