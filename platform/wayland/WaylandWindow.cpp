// The Wayland window: its outputs' windows, the seat, the frames and the desktop's picture.
#include "platform/wayland/WaylandWindow.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "platform/PlatformError.h"
#include "platform/Twips.h"
#include "platform/formats/EnlargeIcon.h"
#include "platform/formats/IconFile.h"
#include "platform/pixels/FontLookup.h"
#include "platform/pixels/FramePainter.h"
#include "platform/portal/KWinScreenshot.h"
#include "platform/portal/PortalPicture.h"
#include "platform/portal/PortalScreen.h"
#include "platform/portal/SessionBus.h"
#include "platform/wayland/DesktopLayout.h"
#include "platform/wayland/DesktopShot.h"
#include "platform/wayland/GunSight.h"
#include "platform/wayland/OutputWindow.h"
#include "platform/wayland/ScreenCopy.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandSeat.h"

namespace riddled::platform::wayland {

namespace {

// The desktop's picture cut into the outputs' parts, kept as the first screen picture.
class PartsPicture : public KeptScreen {
 public:
  PartsPicture(std::vector<std::uint32_t> pixels, int width)
      : pixels_(std::move(pixels)), width_(width) {}
  std::span<const std::uint8_t> Pixels() const override {
    return {reinterpret_cast<const std::uint8_t*>(pixels_.data()),
            pixels_.size() * sizeof(std::uint32_t)};
  }
  int Pitch() const override { return width_ * static_cast<int>(sizeof(std::uint32_t)); }

 private:
  std::vector<std::uint32_t> pixels_;
  int width_;
};

// A carried picture, or the credit's letters, at each scale among the outputs: a layer meant for
// one output is drawn with the one at that output's scale. It measures as the one at the
// window's scale.
class ScaledPictures : public Picture {
 public:
  ScaledPictures(std::vector<std::pair<float, PicturePtr>> byScale, float windowScale)
      : byScale_(std::move(byScale)), base_(&At(windowScale)) {}
  int WidthPixels() const override { return base_->WidthPixels(); }
  int HeightPixels() const override { return base_->HeightPixels(); }
  bool Logical() const override { return base_->Logical(); }
  const Picture& At(float scale) const {
    for (const auto& [at, picture] : byScale_) {
      if (at == scale) {
        return *picture;
      }
    }
    return *byScale_.front().second;
  }

 private:
  std::vector<std::pair<float, PicturePtr>> byScale_;
  const Picture* base_;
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

portal::PortalOptions ShotOptions(const WaylandWindowParts& parts) {
  portal::PortalOptions options;
  // Nothing is on the screen during the first wait: Ctrl-C and SIGTERM end it at once.
  options.stopRequested = parts.stopArrived;
  return options;
}

// An output as it shows now, in its own pixels, where the compositor lets a client copy one
// output: wlroots' screencopy, or KWin's capture of one screen (which KWin allows to the
// programs it allows its whole workspace). Empty elsewhere, or when the copy fails.
std::optional<formats::PixelBuffer> OwnPixels(WaylandConnection& connection,
                                              const OutputInfo& output,
                                              const portal::PortalOptions& options) {
  if (connection.ScreenCopy()) {
    return CopyOutput(connection, output);
  }
  if (!output.connector.empty() && portal::OnKde(options)) {
    try {
      return portal::CaptureKWinScreen(output.connector, options);
    } catch (const PlatformError&) {
      // KWin refuses a program its desktop entry does not name: the portal's picture is used.
    }
  }
  return std::nullopt;
}

class WaylandWindow : public Window {
 public:
  WaylandWindow(const WindowSettings& settings, WaylandWindowParts parts,
                std::unique_ptr<DesktopShot> shot, std::unique_ptr<WaylandConnection> connection);
  ~WaylandWindow() override;
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  int WidthPixels() const override { return layout_.width; }
  int HeightPixels() const override { return layout_.height; }
  float Scale() const override { return layout_.scale; }
  std::vector<WindowPart> Parts() const override;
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
  Output* OutputOf(wl_surface* surface);
  // The frame with each layer's picture at the scale it is drawn at.
  Frame Resolve(const Frame& frame) const;
  // Makes `make(scale)` at every scale among the outputs where they differ, else at the one.
  template <typename Make>
  PicturePtr AtEveryScale(const Make& make);
  // Reads and handles what the compositor and the signals say, waiting up to `timeoutMs`.
  void Pump(int timeoutMs);
  void WaitForTheFirstFrame();

  WaylandWindowParts parts_;
  std::unique_ptr<WaylandConnection> connection_;
  // The desktop's picture on its way, asked for before anything else is made.
  std::unique_ptr<DesktopShot> shot_;
  std::vector<Output> outputs_;
  std::vector<std::unique_ptr<GunSight>> sights_;
  std::unique_ptr<WaylandSeat> seat_;
  DesktopLayout layout_;
  // Each output's scale as the layout takes it, and the different ones among them.
  std::vector<float> outputScales_;
  std::vector<float> scales_;
  std::unique_ptr<pixels::FramePainter> painter_;
  std::deque<Event> events_;
  bool shown_ = false;
  bool firstFrameShown_ = false;
  bool closed_ = false;
  bool lost_ = false;
};

WaylandWindow::WaylandWindow(const WindowSettings& settings, WaylandWindowParts parts,
                             std::unique_ptr<DesktopShot> shot,
                             std::unique_ptr<WaylandConnection> connection)
    : parts_(std::move(parts)), connection_(std::move(connection)), shot_(std::move(shot)) {
  // The first frame's text needs fontconfig's configuration loaded (about 10 ms), beside the
  // windows' making and the desktop's answer.
  auto fonts = std::make_unique<pixels::FontConfigWarmUp>();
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
      const OutputWindow& window = *output->window;
      const PixelPoint point =
          FramePoint(output->part, window.SurfaceWidth(), window.SurfaceHeight(), x, y);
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
                      output.window->PixelHeight(), output.window->OutputScale()});
  }
  layout_ = LayOut(places);
  painter_ = std::make_unique<pixels::FramePainter>(layout_.width, layout_.height,
                                                    pixels::PixelFormat::Xrgb8888, layout_.scale,
                                                    std::move(fonts));
  for (std::size_t index = 0; index < outputs_.size(); ++index) {
    Output& output = outputs_[index];
    output.part = layout_.parts[index];
    const float scale = LayoutScale(output.window->OutputScale());
    outputScales_.push_back(scale);
    if (std::find(scales_.begin(), scales_.end(), scale) == scales_.end()) {
      scales_.push_back(scale);
    }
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

std::vector<WindowPart> WaylandWindow::Parts() const {
  std::vector<WindowPart> parts;
  if (scales_.size() > 1) {
    for (std::size_t index = 0; index < outputs_.size(); ++index) {
      parts.push_back({outputs_[index].part, outputScales_[index]});
    }
  }
  return parts;
}

Frame WaylandWindow::Resolve(const Frame& frame) const {
  Frame resolved = frame;
  for (Layer& layer : resolved) {
    if (const auto* scaled = dynamic_cast<const ScaledPictures*>(layer.picture)) {
      layer.picture = &scaled->At(layer.part ? layer.part->scale : layout_.scale);
    }
  }
  return resolved;
}

template <typename Make>
PicturePtr WaylandWindow::AtEveryScale(const Make& make) {
  if (scales_.size() <= 1) {
    return make(layout_.scale);
  }
  std::vector<std::pair<float, PicturePtr>> byScale;
  for (const float scale : scales_) {
    byScale.emplace_back(scale, make(scale));
  }
  return std::make_unique<ScaledPictures>(std::move(byScale), layout_.scale);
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
  formats::PixelBuffer shot;
  if (shot_) {
    shot = shot_->Take();
    shot_.reset();
  } else {
    portal::PortalOptions options = ShotOptions(parts_);
    options.answerTimeout = options.timeout;
    shot = portal::TakeDesktopPicture(options, false);
  }
  std::vector<std::uint32_t> pixels;
  // The desktop's picture is drawn at the highest scale among the outputs: one at a lower
  // scale is read again in its own pixels where the compositor lets a client copy it, since
  // reducing the picture would give back a blur of what it shows, not its pixels.
  const double shotScale = static_cast<double>(shot.width) / layout_.desktop.width;
  const portal::PortalOptions options = ShotOptions(parts_);
  for (const Output& output : outputs_) {
    const Rect& part = output.part;
    std::optional<formats::PixelBuffer> own;
    if (output.window->PixelsPerLogical() < shotScale - 0.01) {
      own = OwnPixels(*connection_, output.window->Info(), options);
    }
    formats::PixelBuffer piece =
        own && own->width == part.width && own->height == part.height
            ? std::move(*own)
            : portal::CropToWindow(shot, output.window->Logical(), layout_.desktop, part.width,
                                   part.height);
    if (part == Rect{0, 0, layout_.width, layout_.height}) {
      // One output's piece is the whole picture.
      pixels = std::move(piece.pixels);
      continue;
    }
    if (pixels.empty()) {
      pixels.assign(
          static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.height), 0u);
    }
    for (int y = 0; y < part.height; ++y) {
      std::copy_n(
          piece.pixels.begin() + static_cast<std::ptrdiff_t>(y) * part.width, part.width,
          pixels.begin() + static_cast<std::ptrdiff_t>(part.y + y) * layout_.width + part.x);
    }
  }
  return painter_->ScreenPicture(std::make_unique<PartsPicture>(std::move(pixels), layout_.width));
}

void WaylandWindow::Pump(int timeoutMs) {
  pollfd signal{parts_.stopDescriptor, POLLIN, 0};
  const bool withSignals = parts_.stopDescriptor >= 0;
  if (!connection_->Dispatch(timeoutMs,
                             withSignals ? std::span<pollfd>(&signal, 1) : std::span<pollfd>())) {
    lost_ = true;
    if (parts_.warn) {
      parts_.warn(std::string("lost the display: the Wayland connection broke (") +
                  std::strerror(errno) + ")");
    }
    return;
  }
  if (withSignals && (signal.revents & POLLIN) != 0 && !closed_) {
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
  // Only where this frame differs from the one shown is it drawn and sent: a shot changes two
  // small areas, not the whole screen.
  const Frame resolved = Resolve(frame);
  const std::vector<Rect> changed = painter_->Changes(resolved);
  std::vector<Rect> local;
  for (Output& output : outputs_) {
    const Rect& part = output.part;
    local.clear();
    for (const Rect& rect : changed) {
      const Rect shown = Intersection(rect, part);
      if (!shown.Empty()) {
        local.push_back({shown.x - part.x, shown.y - part.y, shown.width, shown.height});
      }
    }
    if (local.empty()) {
      continue;
    }
    output.window->Send(local, [&](std::span<std::uint32_t> pixels, int pitch, const Rect& rect) {
      const pixels::PixelView target{
          reinterpret_cast<std::uint8_t*>(pixels.data() +
                                          static_cast<std::ptrdiff_t>(rect.y) * pitch + rect.x),
          rect.width, rect.height, pitch * static_cast<int>(sizeof(std::uint32_t)),
          pixels::PixelFormat::Xrgb8888};
      painter_->Draw(resolved, target, part.x + rect.x, part.y + rect.y);
    });
  }
  wl_display_flush(connection_->Display());
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    WaitForTheFirstFrame();
  }
}

void WaylandWindow::WaitForTheFirstFrame() {
  // What comes after the first frame (the sound's start, which loads its libraries) must not
  // hold it up: a compositor that answers the first buffer with its fullscreen configure shows
  // the frame only once the window has committed again (sway). Not longer than a few frames.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  const auto settled = [&] {
    return std::all_of(outputs_.begin(), outputs_.end(),
                       [](const Output& output) { return output.window->FirstFrameSettled(); });
  };
  while (!settled() && !lost_) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) {
      break;
    }
    Pump(static_cast<int>(left));
  }
}

PicturePtr WaylandWindow::Compose(const Frame& frame) { return painter_->Compose(Resolve(frame)); }

PicturePtr WaylandWindow::LoadPicture(std::span<const std::uint8_t> ico) {
  return AtEveryScale([&](float scale) { return painter_->LoadPicture(ico, scale); });
}

PicturePtr WaylandWindow::RenderText(std::string_view text, const TextStyle& style, int wrapWidth) {
  // The object's width in twips, wrapped at each scale's own pixels.
  const float twips = TwipsFromPixels(wrapWidth, layout_.scale);
  return AtEveryScale([&](float scale) {
    return painter_->RenderText(text, style, PixelsFromTwips(twips, scale), scale);
  });
}

}  // namespace

std::unique_ptr<Window> CreateWaylandWindow(const WindowSettings& settings,
                                            WaylandWindowParts parts) {
  // The portal's request goes through libdbus, which with no session bus would start one.
  portal::KeepLibrariesFromStartingASessionBus();
  // The desktop's picture first of all: its answer is the longest wait of the start, and the
  // windows are made while it comes. A start that fails on the way withdraws the request.
  auto shot = std::make_unique<DesktopShot>(ShotOptions(parts));
  std::unique_ptr<WaylandConnection> connection = WaylandConnection::Connect();
  if (!connection) {
    return nullptr;
  }
  return std::make_unique<WaylandWindow>(settings, std::move(parts), std::move(shot),
                                         std::move(connection));
}

}  // namespace riddled::platform::wayland
