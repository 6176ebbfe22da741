// The program's window on X11.
#include "platform/x11/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/formats/EnlargeIcon.h"
#include "platform/formats/IconFile.h"
#include "platform/x11/StopSignals.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayScale.h"
#include "platform/x11/X11Events.h"

namespace riddled::platform::x11 {

namespace {

// The atoms the window's description names, asked for in one round trip.
enum AtomName {
  kUtf8String,
  kNetWmName,
  kNetWmPid,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kNetWmState,
  kNetWmStateSkipTaskbar,
  kNetWmStateSkipPager,
  kNetWmIcon,
  kWmDeleteWindow,
  kAtomCount
};

// The window's name, class, process and icon, which window managers, task lists and our own
// tests read; and the states that keep a window manager from giving the focus back to it.
// Returns the WM_DELETE_WINDOW atom.
Atom Describe(Display* display, ::Window window, const WindowSettings& settings) {
  const char* names[kAtomCount] = {"UTF8_STRING",
                                   "_NET_WM_NAME",
                                   "_NET_WM_PID",
                                   "_NET_WM_WINDOW_TYPE",
                                   "_NET_WM_WINDOW_TYPE_NORMAL",
                                   "_NET_WM_STATE",
                                   "_NET_WM_STATE_SKIP_TASKBAR",
                                   "_NET_WM_STATE_SKIP_PAGER",
                                   "_NET_WM_ICON",
                                   "WM_DELETE_WINDOW"};
  Atom atoms[kAtomCount] = {};
  XInternAtoms(display, const_cast<char**>(names), kAtomCount, False, atoms);
  // The name in UTF-8 under both properties, set as they are: Xlib's own text conversion would
  // load the locale's tables first, a few milliseconds on the way to the first frame.
  const std::string& caption = settings.caption;
  for (const Atom property : {static_cast<Atom>(XA_WM_NAME), atoms[kNetWmName]}) {
    XChangeProperty(display, window, property, atoms[kUtf8String], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()),
                    static_cast<int>(caption.size()));
  }
  XClassHint classHint{const_cast<char*>("riddled"), const_cast<char*>("riddled")};
  XSetClassHint(display, window, &classHint);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display, window, &hints);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty machine{};
    char* hostText = host;
    if (XStringListToTextProperty(&hostText, 1, &machine)) {
      const std::unique_ptr<unsigned char, XFreeDeleter> value(machine.value);
      XSetWMClientMachine(display, window, &machine);
    }
  }
  const long pid = getpid();
  XChangeProperty(display, window, atoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSetWMProtocols(display, window, &atoms[kWmDeleteWindow], 1);
  XChangeProperty(display, window, atoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms[kNetWmWindowTypeNormal]), 1);
  XChangeProperty(display, window, atoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                  // The two states, side by side.
                  reinterpret_cast<const unsigned char*>(&atoms[kNetWmStateSkipTaskbar]), 2);
  // The icon as _NET_WM_ICON has it: width, height, then ARGB pixels, each in a long.
  const formats::PixelBuffer icon = formats::DecodeIcon(settings.icon);
  std::vector<long> words{icon.width, icon.height};
  for (const std::uint32_t pixel : icon.pixels) {
    words.push_back(static_cast<long>(pixel));
  }
  XChangeProperty(display, window, atoms[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(words.data()),
                  static_cast<int>(words.size()));
  return atoms[kWmDeleteWindow];
}

Event WindowEvent(Event::Kind kind) {
  Event event;
  event.kind = kind;
  return event;
}

Bool IsMapOf(Display* /*display*/, XEvent* event, XPointer window) {
  return event->type == MapNotify &&
         event->xmap.window == static_cast<::Window>(reinterpret_cast<std::uintptr_t>(window));
}

}  // namespace

X11Window::X11Window(const WindowSettings& settings,
                     const std::function<void(std::string_view)>& warn,
                     std::unique_ptr<ScreenReader> screen,
                     std::unique_ptr<pixels::FontConfigWarmUp> fonts,
                     std::shared_ptr<ShmConnectionHandoff> handoff, const StopSignals& stop)
    : stop_(stop), screen_(std::move(screen)) {
  display_ = OpenDisplay("failed to open the display");
  Display* display = display_.get();
  const int screenNumber = DefaultScreen(display);
  const ::Window root = RootWindow(display, screenNumber);
  XSetWindowAttributes attributes{};
  // Unmanaged, the window is where it is made, as large, with no frame, and no window manager's
  // shortcut or placement acts on it. With no background, the desktop stays on screen until the
  // first frame covers it: no black flash.
  attributes.override_redirect = True;
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.event_mask = KeyPressMask | ButtonPressMask | ExposureMask | StructureNotifyMask;
  window_ = XCreateWindow(
      display, root, 0, 0, static_cast<unsigned>(DisplayWidth(display, screenNumber)),
      static_cast<unsigned>(DisplayHeight(display, screenNumber)), 0, CopyFromParent, InputOutput,
      CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
  deleteWindow_ = Describe(display, window_, settings);
  hold_ = std::make_unique<X11Hold>(display, window_, warn);
  const Desktop& desktop = hold_->Layout();
  if (desktop.width != DisplayWidth(display, screenNumber) ||
      desktop.height != DisplayHeight(display, screenNumber)) {
    XResizeWindow(display, window_, static_cast<unsigned>(desktop.width),
                  static_cast<unsigned>(desktop.height));
  }
  output_ = std::make_unique<X11FrameOutput>(display, window_, std::move(handoff));
  width_ = output_->Width();
  height_ = output_->Height();
  // A 30-bit screen's pixels are kept as read, ten bits a channel; others as 32-bit XRGB, a
  // 16-bit screen's widened.
  const pixels::PixelFormat canvas = output_->Format() == pixels::PixelFormat::Xrgb2101010
                                         ? pixels::PixelFormat::Xrgb2101010
                                         : pixels::PixelFormat::Xrgb8888;
  scale_ = DisplayScale(display);
  painter_ =
      std::make_unique<pixels::FramePainter>(width_, height_, canvas, scale_, std::move(fonts));
  // An X pointer is in screen pixels, so the icon is enlarged to the display's scale.
  cursor_ = std::make_unique<X11Cursor>(
      display, formats::DecodeIcon(formats::EnlargeIcon(settings.pointer, scale_)));
  XDefineCursor(display, window_, cursor_->Id());
  // While another client held the keyboard or pointer the desktop stayed live, so what was read
  // ahead may be out of date: the first capture reads the screen again.
  readAheadStale_ = hold_->TakeInput([this] { return stop_.Arrived(); });
}

X11Window::~X11Window() {
  // The hold gives the focus back and stops raising the window before the window goes.
  lockWatch_.reset();
  hold_.reset();
  if (display_ && window_) {
    XDestroyWindow(display_.get(), window_);
    XFlush(display_.get());
  }
}

PicturePtr X11Window::CaptureScreen() {
  const Rect rect{0, 0, width_, height_};
  // The first capture is the screen read ahead while the window was made, if it was, kept in
  // the memory it was read into.
  std::unique_ptr<KeptScreen> kept = screen_->TakeReadAhead(rect);
  if (kept && !readAheadStale_) {
    return painter_->ScreenPicture(std::move(kept));
  }
  PicturePtr picture;
  screen_->Read(rect, width_, height_, [&](std::span<const std::uint8_t> pixels, int pitch) {
    picture = painter_->ScreenPicture(pixels, pitch);
  });
  return picture;
}

PixelPoint X11Window::ShownPlace(PixelPoint point) const {
  return PlaceOnAMonitor(hold_->Layout().monitors, point);
}

void X11Window::Show() {
  Display* display = display_.get();
  XMapRaised(display, window_);
  // The grabs can move to the window only once it is viewable.
  XEvent mapped;
  XIfEvent(display, &mapped, IsMapOf,
           reinterpret_cast<XPointer>(static_cast<std::uintptr_t>(window_)));
  hold_->Shown();
  // The first frame, painted next, sends the whole window: the exposure the map brought asks
  // for nothing more, and answering it would send the whole screen a second time. The grabs'
  // replies came after it, so it has been read by now.
  XEvent exposed;
  while (XCheckTypedWindowEvent(display, window_, Expose, &exposed)) {
  }
}

std::optional<Event> X11Window::Translate(XEvent& native) {
  switch (native.type) {
    case Expose:
      // The window system lost what the window showed: the next present sends the whole frame,
      // once the last of the series has come.
      painter_->Lost();
      if (native.xexpose.count == 0) {
        return WindowEvent(Event::Kind::Exposed);
      }
      return std::nullopt;
    case ConfigureNotify:
      if (native.xconfigure.width != width_ || native.xconfigure.height != height_) {
        painter_->Lost();
        return WindowEvent(Event::Kind::Exposed);
      }
      return std::nullopt;
    case ClientMessage:
      if (static_cast<unsigned long>(native.xclient.data.l[0]) == deleteWindow_) {
        return WindowEvent(Event::Kind::Closed);
      }
      return std::nullopt;
    case MappingNotify:
      XRefreshKeyboardMapping(&native.xmapping);
      return std::nullopt;
    default:
      return TranslateInput(native);
  }
}

std::optional<Event> X11Window::NextEvent(bool wait) {
  Display* display = display_.get();
  for (;;) {
    // XPending also takes in the events that arrived while a reply was awaited, which the
    // socket no longer shows.
    while (XPending(display) > 0) {
      XEvent native;
      XNextEvent(display, &native);
      if (std::optional<Event> event = Translate(native)) {
        return event;
      }
    }
    if (!wait) {
      return std::nullopt;
    }
    // Asleep until the server sends something or a signal asks the program to end: no timer.
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_.Descriptor(), POLLIN, 0}};
    const int ready = poll(waits, stop_.Descriptor() >= 0 ? 2 : 1, -1);
    if (ready > 0 && (waits[1].revents & POLLIN) != 0) {
      // Ctrl+C, or the session ending: the user wants the desktop back.
      return WindowEvent(Event::Kind::Closed);
    }
    // A broken connection is found by the next read, which ends the program with one line.
  }
}

void X11Window::Present(const Frame& frame) {
  const std::vector<Rect> changed = painter_->Changes(frame);
  if (!changed.empty()) {
    output_->Send(*painter_, frame, changed);
  }
  if (!watching_) {
    // Once the first frame is out, not on the way to it: the watch opens a connection of its own.
    // Until then the window is the last one raised.
    hold_->Watch();
    lockWatch_ =
        std::make_unique<portal::SessionLockWatch>([hold = hold_.get()] { hold->LetGo(); });
    watching_ = true;
  }
}

}  // namespace riddled::platform::x11
