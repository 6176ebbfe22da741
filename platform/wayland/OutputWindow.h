// The program's window on one output: a fullscreen xdg_toplevel there, drawn in wl_shm buffers
// at that output's own scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Rect.h"
#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHandles.h"

namespace riddled::platform::wayland {

// Draws `rect` of an output's part of the frame into `pixels` (rows `pitch` pixels apart), at
// the same place: the buffer's pixel (x, y) is the part's.
using DrawPart = std::function<void(std::span<std::uint32_t> pixels, int pitch, const Rect& rect)>;

class OutputWindow {
 public:
  // Asks the compositor for a fullscreen window on `output`, with nothing in it yet: it shows
  // with the first Send. Call Settle once the compositor has answered (a round trip).
  OutputWindow(WaylandConnection& connection, const OutputInfo& output, const std::string& caption);
  ~OutputWindow();
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  // Decides the window's size and pixels from what the compositor said: its preferred
  // fractional scale, where it offers one with wp_viewporter; else the output's own mode through
  // a viewport, or the output's whole scale. Throws PlatformError.
  void Settle();

  wl_surface* Surface() const { return surface_.get(); }
  const OutputInfo& Info() const { return output_; }
  // The output's place in the layout, in the desktop's coordinates (xdg-output's logical ones).
  const Rect& Logical() const { return logical_; }
  // The window's size in surface units, in which presses arrive: the size of the compositor's
  // last fullscreen configure, where a viewport lets the window take any. It differs from the
  // output's logical size where the desktop's coordinates are the outputs' own pixels (GNOME's
  // usual layout): xdg-output then names the whole mode, while the window is sized in units of
  // the scale mutter gives it, which need not be its output's.
  int SurfaceWidth() const { return surfaceWidth_; }
  int SurfaceHeight() const { return surfaceHeight_; }
  int PixelWidth() const { return pixelWidth_; }
  int PixelHeight() const { return pixelHeight_; }
  // How many of the window's pixels make one unit of the desktop's coordinates.
  float PixelsPerLogical() const {
    return static_cast<float>(pixelWidth_) / static_cast<float>(logical_.width);
  }
  // The output's own scale: how many of its pixels make one of its logical pixels.
  float OutputScale() const { return outputScale_; }
  // Set when the compositor asked the window to close.
  bool CloseRequested() const { return closeRequested_; }

  // Draws `rects` (in the window's pixels) through `draw` into a buffer the compositor has let
  // go of, with whatever else that buffer lacks, and shows it, telling the compositor only
  // `rects` changed. Throws PlatformError.
  void Send(std::span<const Rect> rects, const DrawPart& draw);

  // Whether the first frame is on its way to the screen: the compositor has answered the first
  // buffer with its configure, to which the window committed again, or has drawn that frame.
  bool FirstFrameSettled() const { return settled_; }

  // Called by the listeners.
  void Configure(std::uint32_t serial);
  void FullscreenSize(int width, int height);
  void FrameDone() { settled_ = true; }
  void RequestClose() { closeRequested_ = true; }
  void PreferredScale(std::uint32_t scale120);
  void EnteredOutput(wl_output* output);

 private:
  ShmBuffer& FreeBuffer();
  // Takes the surface size from the last fullscreen configure and the preferred scale, where a
  // viewport lets the window take any; true when it changed.
  bool Resize();

  WaylandConnection& connection_;
  const OutputInfo& output_;
  Rect logical_;
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  // The output's logical size, in surface units.
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  // The size of the last fullscreen configure, none yet where 0.
  int fullscreenWidth_ = 0;
  int fullscreenHeight_ = 0;
  float outputScale_ = 1.0f;
  bool sized_ = false;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  std::uint32_t preferredScale120_ = 0;
  // Set once the compositor says the window shows on its own output.
  bool onOutput_ = false;
  bool closeRequested_ = false;
  bool configured_ = false;
  bool committed_ = false;
  bool settled_ = false;
  WaylandHandle<wl_callback> firstFrame_;
  WaylandHandle<wl_surface> surface_;
  WaylandHandle<wp_viewport> viewport_;
  WaylandHandle<wp_fractional_scale_v1> fractionalScale_;
  WaylandHandle<xdg_surface> xdgSurface_;
  WaylandHandle<xdg_toplevel> toplevel_;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
};

}  // namespace riddled::platform::wayland
