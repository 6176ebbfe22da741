// Sending a window's pixels to the X server band by band, through a small shared segment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Rect.h"
#include "platform/pixels/PixelFormat.h"
#include "platform/x11/X11ShmConnection.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::platform::x11 {

// Each rectangle is drawn band by band into one half of a small segment and put into the window
// from there while the next band is drawn into the other half: the X server reads the same few
// hundred pages every time. Without MIT-SHM (a remote display) the bands go in plain requests.
// Pixels that already lie in the shared memory the screen was read into (the kept screen's) are
// put straight from there, with no band drawn.
class X11WindowOutput {
 public:
  // Fills `band`, a rectangle of window pixels, at `pixels`: in the window's own format (see
  // Format), rows `pitch` bytes apart, the band's left column first.
  using Draw = std::function<void(std::uint8_t* pixels, int pitch, const Rect& band)>;

  // For `window` on `display`, over the screen reader's connection if `handoff` has it by the
  // time the first band is sent, and over a connection of its own otherwise. Throws
  // PlatformError when the window takes none of 32-bit XRGB, 16-bit RGB565 and 30-bit
  // x2r10g10b10 pixels.
  X11WindowOutput(_XDisplay* display, unsigned long window,
                  std::shared_ptr<ShmConnectionHandoff> handoff);
  ~X11WindowOutput();
  X11WindowOutput(const X11WindowOutput&) = delete;
  X11WindowOutput& operator=(const X11WindowOutput&) = delete;

  // The window's pixels, and how many bits each takes, 32 or 16.
  pixels::PixelFormat Format() const;
  int BitsPerPixel() const;
  // The window's size when this was made, in pixels.
  int Width() const;
  int Height() const;
  // Draws and puts `rect`, which must lie inside the window. Throws PlatformError.
  void Send(const Rect& rect, const Draw& draw);
  // Whether `pixels` (the window's size, in its format) lie in the shared memory the screen was
  // read into, through the connection the frames go by, so that PutKept can show them.
  bool Keeps(const std::uint8_t* pixels, int pitch);
  // Puts `rect` of the pixels that Keeps took, which must lie inside the window.
  void PutKept(const std::uint8_t* pixels, const Rect& rect);
  // Hands everything sent so far to the X server.
  void Flush();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace riddled::platform::x11
