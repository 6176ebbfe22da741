// Sending a window's pixels to the X server band by band, through a small shared segment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/x11/X11Screen.h"
#include "platform/x11/X11ShmConnection.h"

struct SDL_Window;

namespace riddled::platform::x11 {

// The window's picture is never kept whole in shared memory. Each rectangle is drawn band by band
// into one half of a small segment and put into the window from there while the next band is
// drawn into the other half: the X server reads the same few hundred pages every time instead of
// faulting in a whole screen of fresh shared memory for the first frame, which took 6 ms at
// 1920x1080 and 23 ms at 3840x2160. Without MIT-SHM (a remote display) the bands go in plain
// requests.
class X11WindowOutput {
 public:
  // Fills `band`, a rectangle of window pixels, at `pixels`: 32-bit XRGB, rows `pitch` bytes
  // apart, the band's left column first.
  using Draw = std::function<void(std::uint8_t* pixels, int pitch, const ScreenRect& band)>;

  // For SDL's X11 window, over a connection of our own, opened when the first band is sent unless
  // one was adopted by then. Throws PlatformError when the window is not an X11 one or does not
  // take 32-bit XRGB pixels.
  explicit X11WindowOutput(SDL_Window* window);
  ~X11WindowOutput();
  X11WindowOutput(const X11WindowOutput&) = delete;
  X11WindowOutput& operator=(const X11WindowOutput&) = delete;

  // Takes over the screen reader's connection and segment, if nothing was sent yet.
  void Adopt(ShmConnectionHandle connection);
  // Draws and puts `rect`, which must lie inside the window. Throws PlatformError.
  void Send(const ScreenRect& rect, const Draw& draw);
  // Hands everything sent so far to the X server.
  void Flush();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace riddled::platform::x11
