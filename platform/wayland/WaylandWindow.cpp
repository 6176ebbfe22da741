// The Wayland window: its outputs' windows, the seat, the frames and the desktop's picture.
#include "platform/wayland/WaylandWindow.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "platform/EnlargeIcon.h"
#include "platform/IconPixels.h"
#include "platform/PlatformError.h"
#include "platform/portal/PixelImage.h"
#include "platform/portal/PortalScreen.h"
#include "platform/portal/UniqueFd.h"
#include "platform/wayland/DesktopLayout.h"
#include "platform/wayland/DesktopShot.h"
#include "platform/wayland/FramePictures.h"
#include "platform/wayland/GunSight.h"
#include "platform/wayland/OutputWindow.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandSeat.h"

namespace riddled::platform::wayland {

namespace {

// SIGINT and SIGTERM, blocked in every thread and read from a descriptor: the user's Ctrl-C
// while the desktop's answer is awaited stops the wait, and once the window is up it closes the
// window as the compositor's close does. They stay blocked to the end, so that one that came
// in the wait is answered by the program's own line, not by the default action.
class StopSignals {
 public:
  StopSignals() : fd_(Open()) {}
  int Fd() const { return fd_.Get(); }
  // Whether one is waiting, without taking it.
  bool Pending() const {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
  }
  // Takes what is waiting; true when something was.
  bool Take() const {
    signalfd_siginfo info;
    bool taken = false;
    while (fd_.Get() >= 0 && read(fd_.Get(), &info, sizeof info) == sizeof info) {
      taken = true;
    }
    return taken;
  }

 private:
  static int Open() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  }

  portal::UniqueFd fd_;
};

Event ClosedEvent() {
  Event event;
  event.kind = Event::Kind::Closed;
  return event;
}

struct Output {
  std::unique_ptr<OutputWindow> window;
  Rect part;
  const GunSight* sight = nullptr;
};

class WaylandWindow : public Window {
 public:
  WaylandWindow(const WindowSettings& settings, WaylandWindowParts parts,
                std::unique_ptr<StopSignals> signals,
                std::unique_ptr<WaylandConnection> connection);
  ~WaylandWindow() override;
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  int WidthPixels() const override { return layout_.width; }
  int HeightPixels() const override { return layout_.height; }
  float Scale() const override { return layout_.scale; }
  PixelPoint ShownPlace(PixelPoint point) const override {
    return PlaceOnAMonitor(layout_.parts, point);
  }
  PicturePtr CaptureScreen() override;
  void Show() override { shown_ = true; }
  std::optional<Event> NextEvent(bool wait) override;
  void Present(const Frame& frame) override;
  PicturePtr Compose(const Frame& frame) override;
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico) override;
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth) override;

 private:
  portal::PortalOptions ShotOptions() const;
  Output* OutputOf(wl_surface* surface);
  // Reads and handles what the compositor and the signals say, waiting up to `timeoutMs`.
  void Pump(int timeoutMs);

  WaylandWindowParts parts_;
  std::unique_ptr<StopSignals> signals_;
  std::unique_ptr<WaylandConnection> connection_;
  // The desktop's picture on its way, asked for before anything else is made.
  std::unique_ptr<DesktopShot> shot_;
  std::vector<Output> outputs_;
  std::vector<std::unique_ptr<GunSight>> sights_;
  std::unique_ptr<WaylandSeat> seat_;
  DesktopLayout layout_;
  std::deque<Event> events_;
  bool shown_ = false;
  bool closed_ = false;
  bool lost_ = false;
  // What the windows show: each layer's pixels and where they were drawn.
  struct DrawnLayer {
    std::uint64_t serial = 0;
    Rect rect;
  };
  std::vector<DrawnLayer> drawn_;
  bool drawnValid_ = false;
  std::uint64_t serials_ = 0;
};

WaylandWindow::WaylandWindow(const WindowSettings& settings, WaylandWindowParts parts,
                             std::unique_ptr<StopSignals> signals,
                             std::unique_ptr<WaylandConnection> connection)
    : parts_(std::move(parts)),
      signals_(std::move(signals)),
      connection_(std::move(connection)) {
  shot_ = std::make_unique<DesktopShot>(ShotOptions());
  if (parts_.startBeside) {
    parts_.startBeside();
  }
  for (const auto& info : connection_->Outputs()) {
    if (info->Logical().width <= 0 || info->Logical().height <= 0) {
      continue;
    }
    Output output;
    output.window = std::make_unique<OutputWindow>(*connection_, *info, settings.caption);
    outputs_.push_back(std::move(output));
  }
  if (outputs_.empty()) {
    throw PlatformError("failed to open the display", "the Wayland compositor lists no outputs");
  }
  SeatHandlers handlers;
  handlers.pressed = [this](wl_surface* surface, double x, double y, MouseButton button,
                            Modifiers held) {
    if (Output* output = OutputOf(surface)) {
      const PixelPoint point = FramePoint(output->part, output->window->Logical(), x, y);
      Event event;
      event.kind = Event::Kind::MouseDown;
      event.button = button;
      event.modifiers = held;
      event.x = point.x;
      event.y = point.y;
      events_.push_back(event);
    }
  };
  handlers.keyDown = [this](const Event& key) { events_.push_back(key); };
  handlers.entered = [this](wl_pointer* pointer, wl_surface* surface, std::uint32_t serial) {
    if (Output* output = OutputOf(surface); output && output->sight) {
      output->sight->SetOn(pointer, serial);
    }
  };
  seat_ = std::make_unique<WaylandSeat>(*connection_, std::move(handlers));
  // The first configures and the outputs' preferred scales.
  connection_->Roundtrip();
  std::vector<OutputPlace> places;
  for (Output& output : outputs_) {
    output.window->Settle();
    places.push_back({output.window->Logical(), output.window->PixelWidth(),
                      output.window->PixelHeight()});
  }
  layout_ = LayOut(places);
  for (std::size_t index = 0; index < outputs_.size(); ++index) {
    Output& output = outputs_[index];
    output.part = layout_.parts[index];
    const float scale = LayoutScale(output.window->PixelsPerLogical());
    const auto same = std::find_if(sights_.begin(), sights_.end(),
                                   [&](const auto& sight) { return sight->Scale() == scale; });
    if (same == sights_.end()) {
      sights_.push_back(std::make_unique<GunSight>(*connection_, settings.pointer, scale));
      output.sight = sights_.back().get();
    } else {
      output.sight = same->get();
    }
  }
  wl_display_flush(connection_->Display());
}

WaylandWindow::~WaylandWindow() {
  shot_.reset();
  seat_.reset();
  outputs_.clear();
  sights_.clear();
  if (connection_ && !lost_) {
    wl_display_flush(connection_->Display());
  }
}

portal::PortalOptions WaylandWindow::ShotOptions() const {
  portal::PortalOptions options;
  // Nothing is on the screen during the first wait: Ctrl-C and SIGTERM end it at once.
  options.stopRequested = [signals = signals_.get()] { return signals->Pending(); };
  return options;
}

Output* WaylandWindow::OutputOf(wl_surface* surface) {
  for (Output& output : outputs_) {
    if (output.window->Surface() == surface) {
      return &output;
    }
  }
  return nullptr;
}

PicturePtr WaylandWindow::CaptureScreen() {
  portal::PixelImage shot;
  if (shot_) {
    shot = shot_->Take();
    shot_.reset();
  } else {
    portal::PortalOptions options = ShotOptions();
    options.answerTimeout = options.timeout;
    shot = portal::TakeDesktopPicture(options, false);
  }
  std::vector<std::uint32_t> pixels(
      static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.height), 0u);
  for (const Output& output : outputs_) {
    const Rect& part = output.part;
    const portal::PixelImage piece =
        portal::CropToWindow(shot, output.window->Logical(), layout_.desktop, part.width,
                             part.height);
    for (int y = 0; y < part.height; ++y) {
      std::copy_n(piece.pixels.begin() + static_cast<std::ptrdiff_t>(y) * part.width, part.width,
                  pixels.begin() + static_cast<std::ptrdiff_t>(part.y + y) * layout_.width +
                      part.x);
    }
  }
  return std::make_unique<FramePicture>(layout_.width, layout_.height, std::move(pixels), true,
                                        ++serials_);
}

void WaylandWindow::Pump(int timeoutMs) {
  pollfd signal{signals_->Fd(), POLLIN, 0};
  const bool withSignals = signals_->Fd() >= 0;
  if (!connection_->Dispatch(timeoutMs, withSignals ? std::span<pollfd>(&signal, 1)
                                                    : std::span<pollfd>())) {
    lost_ = true;
    if (parts_.warn) {
      parts_.warn(std::string("lost the display: the Wayland connection broke (") +
                  std::strerror(errno) + ")");
    }
    return;
  }
  if (signals_->Take() && !closed_) {
    closed_ = true;
    events_.push_back(ClosedEvent());
  }
  for (const Output& output : outputs_) {
    if (output.window->CloseRequested() && !closed_) {
      closed_ = true;
      events_.push_back(ClosedEvent());
    }
  }
}

std::optional<Event> WaylandWindow::NextEvent(bool wait) {
  if (events_.empty() && !lost_) {
    Pump(0);
    while (wait && events_.empty() && !lost_) {
      Pump(-1);
    }
  }
  if (events_.empty()) {
    return std::nullopt;
  }
  const Event event = events_.front();
  events_.pop_front();
  return event;
}

void WaylandWindow::Present(const Frame& frame) {
  const float scale = layout_.scale;
  std::vector<DrawnLayer> drawn;
  drawn.reserve(frame.size());
  for (const Layer& layer : frame) {
    drawn.push_back({static_cast<const FramePicture*>(layer.picture)->Serial(), layer.Shown(scale)});
  }
  // The windows still show the last frame: only where this one differs is it drawn and sent
  // again. A shot changes two small areas, not the whole screen.
  const Rect whole{0, 0, layout_.width, layout_.height};
  std::vector<Rect> changed;
  const bool partial = drawnValid_ && drawn.size() == drawn_.size();
  for (std::size_t index = 0; partial && index < frame.size(); ++index) {
    const DrawnLayer& before = drawn_[index];
    const DrawnLayer& now = drawn[index];
    const bool samePlace = before.rect == now.rect;
    if (samePlace && before.serial == now.serial) {
      continue;
    }
    const auto& picture = *static_cast<const FramePicture*>(frame[index].picture);
    if (samePlace && picture.Parent() == before.serial) {
      for (const Rect& rect : picture.Changed()) {
        changed.push_back({rect.x + now.rect.x, rect.y + now.rect.y, rect.width, rect.height});
      }
    } else {
      changed.push_back(before.rect);
      changed.push_back(now.rect);
    }
  }
  if (!partial) {
    changed = {whole};
  }
  drawn_ = std::move(drawn);
  std::vector<Rect> visible;
  for (const Rect& rect : changed) {
    const Rect clipped = Intersection(rect, whole);
    // A hole's old place is both where the background changed and where the hole was.
    if (!clipped.Empty() && std::find(visible.begin(), visible.end(), clipped) == visible.end()) {
      visible.push_back(clipped);
    }
  }
  std::vector<Rect> local;
  for (Output& output : outputs_) {
    const Rect& part = output.part;
    local.clear();
    for (const Rect& rect : visible) {
      const Rect shown = Intersection(rect, part);
      if (!shown.Empty()) {
        local.push_back({shown.x - part.x, shown.y - part.y, shown.width, shown.height});
      }
    }
    if (local.empty()) {
      continue;
    }
    output.window->Send(local, [&](std::span<std::uint32_t> pixels, int pitch, const Rect& rect) {
      DrawFrame(frame, scale, {rect.x + part.x, rect.y + part.y, rect.width, rect.height}, pixels,
                pitch, {part.x, part.y});
    });
  }
  drawnValid_ = true;
  wl_display_flush(connection_->Display());
}

PicturePtr WaylandWindow::Compose(const Frame& frame) {
  const float scale = layout_.scale;
  const int width = layout_.width;
  const int height = layout_.height;
  if (!CoveredByBottom(frame, scale, width, height)) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    DrawFrame(frame, scale, {0, 0, width, height}, pixels, width, {0, 0});
    return std::make_unique<FramePicture>(width, height, std::move(pixels), true, ++serials_);
  }
  // The frame is its opaque bottom picture with the other layers drawn over it: only where they
  // lie does it differ from that picture.
  const auto& bottom = *static_cast<const FramePicture*>(frame.front().picture);
  std::vector<std::uint32_t> pixels(bottom.Row(0), bottom.Row(0) + static_cast<std::size_t>(width) * height);
  std::vector<Rect> changed;
  for (std::size_t index = 1; index < frame.size(); ++index) {
    const Rect rect = Intersection(frame[index].Shown(scale), {0, 0, width, height});
    if (!rect.Empty()) {
      DrawFrame(frame, scale, rect, pixels, width, {0, 0});
      changed.push_back(rect);
    }
  }
  auto picture =
      std::make_unique<FramePicture>(width, height, std::move(pixels), true, ++serials_);
  picture->ComposedFrom(bottom.Serial(), std::move(changed));
  return picture;
}

PicturePtr WaylandWindow::LoadPicture(std::span<const std::uint8_t> ico) {
  // The pixels are the picture as drawn, at the display's scale; it counts its logical ones.
  const IconPixels logical = DecodeIcon(ico);
  IconPixels drawn = DecodeIcon(EnlargeIcon(ico, layout_.scale));
  return std::make_unique<FramePicture>(drawn.width, drawn.height, std::move(drawn.argb),
                                        logical.width, logical.height, ++serials_);
}

PicturePtr WaylandWindow::RenderText(std::string_view text, const TextStyle& style,
                                     int wrapWidth) {
  TextPixels rendered = parts_.renderText(text, style, wrapWidth, layout_.scale);
  return std::make_unique<FramePicture>(rendered.width, rendered.height,
                                        std::move(rendered.argb), false, ++serials_);
}

}  // namespace

std::unique_ptr<Window> CreateWaylandWindow(const WindowSettings& settings,
                                            WaylandWindowParts parts) {
  std::unique_ptr<WaylandConnection> connection = WaylandConnection::Connect();
  if (!connection) {
    return nullptr;
  }
  // Before any thread starts, so that every one has them blocked.
  auto signals = std::make_unique<StopSignals>();
  return std::make_unique<WaylandWindow>(settings, std::move(parts), std::move(signals),
                                         std::move(connection));
}

}  // namespace riddled::platform::wayland
