// Where the window's frames go: memory to draw the changed rectangles into, then the screen.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <span>

#include "platform/x11/X11ShmConnection.h"

namespace riddled::platform::sdl {

// Draws the frame's pixels for the part of the window that `target` shows: its top-left pixel is
// the window's pixel `origin`.
using DrawFrame = std::function<void(SDL_Surface* target, SDL_Point origin)>;

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  // Draws each of `rects` (inside the window) through `draw` and shows them. What was sent before
  // stays shown elsewhere, so a frame that changes a little sends only that. Throws
  // PlatformError.
  virtual void Send(std::span<const SDL_Rect> rects, const DrawFrame& draw) = 0;
  // The window's size in the pixels it is drawn in.
  virtual SDL_Point PixelSize() const = 0;
  // The SDL pixel format of the surfaces `draw` is given.
  virtual Uint32 Format() const = 0;
};

// Through MIT-SHM, for an X11 window: the connection and segment the screen was read through,
// left in `handoff`, when they are there by the first frame. Throws PlatformError.
std::unique_ptr<FrameOutput> CreateX11Output(SDL_Window* window,
                                             std::shared_ptr<x11::ShmConnectionHandoff> handoff);

}  // namespace riddled::platform::sdl
