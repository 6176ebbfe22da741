// One output's fullscreen window and its buffers.
#include "platform/wayland/OutputWindow.h"

#include <fractional-scale-v1-client.h>
#include <viewporter-client.h>
#include <wayland-client.h>
#include <xdg-shell-client.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/PlatformError.h"

namespace riddled::platform::wayland {

namespace {

// Beyond this many rectangles a buffer lacks, it is drawn whole instead.
constexpr std::size_t kMostStaleRects = 32;
// Buffers the compositor may hold at once before the window waits for one back.
constexpr std::size_t kMostBuffers = 3;

void xdg_surface_handle_configure(void* data, xdg_surface* /*surface*/, std::uint32_t serial) {
  static_cast<OutputWindow*>(data)->Configure(serial);
}
const xdg_surface_listener kXdgSurfaceListener{xdg_surface_handle_configure};

void toplevel_handle_configure(void* data, xdg_toplevel* /*toplevel*/, std::int32_t width,
                               std::int32_t height, wl_array* states) {
  const std::span<const std::uint32_t> held(static_cast<const std::uint32_t*>(states->data),
                                            states->size / sizeof(std::uint32_t));
  if (std::find(held.begin(), held.end(), XDG_TOPLEVEL_STATE_FULLSCREEN) != held.end()) {
    static_cast<OutputWindow*>(data)->FullscreenSize(width, height);
  }
}
void toplevel_handle_close(void* data, xdg_toplevel* /*toplevel*/) {
  static_cast<OutputWindow*>(data)->RequestClose();
}
void toplevel_handle_configure_bounds(void* /*data*/, xdg_toplevel* /*toplevel*/,
                                      std::int32_t /*width*/, std::int32_t /*height*/) {}
void toplevel_handle_wm_capabilities(void* /*data*/, xdg_toplevel* /*toplevel*/,
                                     wl_array* /*capabilities*/) {}
const xdg_toplevel_listener kToplevelListener{toplevel_handle_configure, toplevel_handle_close,
                                              toplevel_handle_configure_bounds,
                                              toplevel_handle_wm_capabilities};

void fractional_scale_handle_preferred_scale(void* data, wp_fractional_scale_v1* /*scale*/,
                                             std::uint32_t scale120) {
  static_cast<OutputWindow*>(data)->PreferredScale(scale120);
}
const wp_fractional_scale_v1_listener kFractionalScaleListener{
    fractional_scale_handle_preferred_scale};

void surface_handle_enter(void* data, wl_surface* /*surface*/, wl_output* output) {
  static_cast<OutputWindow*>(data)->EnteredOutput(output);
}
void surface_handle_leave(void* /*data*/, wl_surface* /*surface*/, wl_output* /*output*/) {}
// Member by member: newer libwayland adds events for later versions of the surface than the one
// bound (4), which the compositor never sends and are left empty.
wl_surface_listener SurfaceListener() {
  wl_surface_listener listener{};
  listener.enter = surface_handle_enter;
  listener.leave = surface_handle_leave;
  return listener;
}
const wl_surface_listener kSurfaceListener = SurfaceListener();

void frame_handle_done(void* data, wl_callback* /*callback*/, std::uint32_t /*time*/) {
  static_cast<OutputWindow*>(data)->FrameDone();
}
const wl_callback_listener kFrameListener{frame_handle_done};

}  // namespace

OutputWindow::OutputWindow(WaylandConnection& connection, const OutputInfo& output,
                           const std::string& caption)
    : connection_(connection), output_(output), logical_(output.Logical()) {
  surface_.reset(wl_compositor_create_surface(connection.Compositor()));
  wl_surface_add_listener(surface_.get(), &kSurfaceListener, this);
  if (connection.Viewporter()) {
    viewport_.reset(wp_viewporter_get_viewport(connection.Viewporter(), surface_.get()));
    if (connection.FractionalScale()) {
      fractionalScale_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
          connection.FractionalScale(), surface_.get()));
      wp_fractional_scale_v1_add_listener(fractionalScale_.get(), &kFractionalScaleListener, this);
    }
  }
  xdgSurface_.reset(xdg_wm_base_get_xdg_surface(connection.WmBase(), surface_.get()));
  xdg_surface_add_listener(xdgSurface_.get(), &kXdgSurfaceListener, this);
  toplevel_.reset(xdg_surface_get_toplevel(xdgSurface_.get()));
  xdg_toplevel_add_listener(toplevel_.get(), &kToplevelListener, this);
  xdg_toplevel_set_title(toplevel_.get(), caption.c_str());
  xdg_toplevel_set_app_id(toplevel_.get(), "riddled");
  xdg_toplevel_set_fullscreen(toplevel_.get(), output.output.get());
  // No buffer yet: the compositor answers with its first configure, and nothing shows.
  wl_surface_commit(surface_.get());
}

OutputWindow::~OutputWindow() {
  firstFrame_.reset();
  toplevel_.reset();
  xdgSurface_.reset();
  fractionalScale_.reset();
  viewport_.reset();
  surface_.reset();
  buffers_.clear();
}

void OutputWindow::Settle() {
  const auto rounded = [](double value) {
    return std::max(1, static_cast<int>(std::lround(value)));
  };
  const bool turned = (output_.transform & 1) != 0;
  const int modeWidth = turned ? output_.modeHeight : output_.modeWidth;
  const int modeHeight = turned ? output_.modeWidth : output_.modeHeight;
  // The output's logical size: where the desktop's coordinates are the outputs' own pixels
  // (GNOME's usual layout), xdg-output names the whole mode, a scale's worth too large.
  int logicalWidth = logical_.width;
  int logicalHeight = logical_.height;
  if (output_.scale > 1 && logical_.width == modeWidth && logical_.height == modeHeight) {
    logicalWidth = std::max(1, modeWidth / output_.scale);
    logicalHeight = std::max(1, modeHeight / output_.scale);
  }
  // The output's own pixels come first: a preferred scale sent before the window is on its
  // output can be a stand-in (mutter 48 says 1 until then, whatever the output's scale).
  if (viewport_ && modeWidth >= logicalWidth && modeHeight >= logicalHeight) {
    // The output's own pixels, as many as it shows: exact at any scale where the layout's
    // size in logical pixels is whole.
    pixelWidth_ = modeWidth;
    pixelHeight_ = modeHeight;
  } else if (viewport_ && preferredScale120_ > 0) {
    const double scale = preferredScale120_ / 120.0;
    pixelWidth_ = rounded(logicalWidth * scale);
    pixelHeight_ = rounded(logicalHeight * scale);
  } else {
    pixelWidth_ = logicalWidth * output_.scale;
    pixelHeight_ = logicalHeight * output_.scale;
  }
  outputScale_ = static_cast<float>(pixelWidth_) / static_cast<float>(logicalWidth);
  outputWidth_ = logicalWidth;
  outputHeight_ = logicalHeight;
  surfaceWidth_ = logicalWidth;
  surfaceHeight_ = logicalHeight;
  sized_ = true;
  if (!Resize()) {
    if (viewport_) {
      wp_viewport_set_destination(viewport_.get(), surfaceWidth_, surfaceHeight_);
    } else {
      wl_surface_set_buffer_scale(surface_.get(), output_.scale);
    }
  }
  // The first frame's buffer, made and touched now, while the desktop's picture is on its way,
  // rather than on the way to the first frame.
  buffers_.push_back(std::make_unique<ShmBuffer>(connection_.Shm(), pixelWidth_, pixelHeight_));
  std::span<std::uint32_t> pixels = buffers_.back()->Pixels();
  std::fill(pixels.begin(), pixels.end(), 0u);
}

void OutputWindow::FullscreenSize(int width, int height) {
  if (width > 0 && height > 0) {
    fullscreenWidth_ = width;
    fullscreenHeight_ = height;
  }
}

bool OutputWindow::Resize() {
  if (!sized_ || !viewport_ || fullscreenWidth_ <= 0 || fullscreenHeight_ <= 0) {
    return false;
  }
  // The window takes the size the compositor asks of it, the same pixels filling it; but once
  // the compositor draws it at more than one pixel a unit on its output, never more than that
  // output's logical size: mutter 48 in its physical layout asks a window on a scale-2 output for
  // the output's size in pixels, while it draws the window at the output's scale, which would
  // show a quarter of the window, enlarged. (Shrunk before mutter 48 says that scale and has put
  // the window on its output, the window loses its output.)
  int width = fullscreenWidth_;
  int height = fullscreenHeight_;
  if (preferredScale120_ > 120 && onOutput_) {
    width = std::min(width, outputWidth_);
    height = std::min(height, outputHeight_);
  }
  if (width == surfaceWidth_ && height == surfaceHeight_) {
    return false;
  }
  surfaceWidth_ = width;
  surfaceHeight_ = height;
  wp_viewport_set_destination(viewport_.get(), surfaceWidth_, surfaceHeight_);
  return true;
}

void OutputWindow::PreferredScale(std::uint32_t scale120) {
  preferredScale120_ = scale120;
  // Mutter 48 tells a window its output's scale only once the window shows there.
  if (Resize() && committed_) {
    wl_surface_commit(surface_.get());
  }
}

void OutputWindow::EnteredOutput(wl_output* output) {
  if (output != output_.output.get() || onOutput_) {
    return;
  }
  onOutput_ = true;
  if (Resize() && committed_) {
    wl_surface_commit(surface_.get());
  }
}

void OutputWindow::Configure(std::uint32_t serial) {
  xdg_surface_ack_configure(xdgSurface_.get(), serial);
  configured_ = true;
  Resize();
  // Some compositors (sway) send their fullscreen configure only once the window has a buffer,
  // and hold the frame until the window commits after it.
  if (committed_) {
    wl_surface_commit(surface_.get());
    settled_ = true;
  }
}

ShmBuffer& OutputWindow::FreeBuffer() {
  for (int wait = 0;; ++wait) {
    for (const auto& buffer : buffers_) {
      if (!buffer->Busy()) {
        return *buffer;
      }
    }
    // A compositor that holds on to every buffer for long still gets a new one.
    if (buffers_.size() < kMostBuffers || wait >= 20) {
      buffers_.push_back(std::make_unique<ShmBuffer>(connection_.Shm(), pixelWidth_, pixelHeight_));
      return *buffers_.back();
    }
    if (!connection_.Dispatch(50)) {
      throw PlatformError("failed to show the window", "the Wayland connection failed");
    }
  }
}

void OutputWindow::Send(std::span<const Rect> rects, const DrawPart& draw) {
  ShmBuffer& buffer = FreeBuffer();
  const Rect whole{0, 0, pixelWidth_, pixelHeight_};
  for (const Rect& rect : buffer.Stale()) {
    draw(buffer.Pixels(), pixelWidth_, Intersection(rect, whole));
  }
  buffer.Stale().clear();
  for (const Rect& rect : rects) {
    draw(buffer.Pixels(), pixelWidth_, Intersection(rect, whole));
  }
  for (const auto& other : buffers_) {
    if (other.get() == &buffer) {
      continue;
    }
    std::vector<Rect>& stale = other->Stale();
    if (stale.size() + rects.size() > kMostStaleRects) {
      stale = {whole};
    } else {
      stale.insert(stale.end(), rects.begin(), rects.end());
    }
  }
  if (!committed_) {
    firstFrame_.reset(wl_surface_frame(surface_.get()));
    wl_callback_add_listener(firstFrame_.get(), &kFrameListener, this);
  }
  wl_surface_attach(surface_.get(), buffer.Buffer(), 0, 0);
  if (wl_surface_get_version(surface_.get()) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    for (const Rect& rect : rects) {
      wl_surface_damage_buffer(surface_.get(), rect.x, rect.y, rect.width, rect.height);
    }
  } else {
    // An older compositor takes damage in the surface's own coordinates: all of it, then.
    wl_surface_damage(surface_.get(), 0, 0, surfaceWidth_, surfaceHeight_);
  }
  wl_surface_commit(surface_.get());
  buffer.Committed();
  committed_ = true;
}

}  // namespace riddled::platform::wayland
