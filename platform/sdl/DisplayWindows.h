// The program's window on Wayland: one fullscreen SDL window on each display, each showing its
// own part of one frame. A Wayland surface is fullscreen on one output only, so a desktop of
// several outputs is covered by as many.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Rect.h"
#include "platform/sdl/FrameOutput.h"
#include "platform/sdl/SdlHandles.h"

namespace riddled::platform::sdl {

class DisplayWindows : public FrameOutput {
 public:
  // Creates one hidden window for each display SDL lists, each to go fullscreen there in the
  // display's own pixels, with its frames through a renderer. Throws PlatformError.
  DisplayWindows(const std::string& caption, SDL_Surface* icon);

  // The bounding box of every display, in the compositor's logical pixels.
  const SDL_Rect& Desktop() const { return desktop_; }
  // How many screen pixels the frame has to each logical one: the first display's. Another
  // display at another scale has its part enlarged or reduced by its renderer.
  float PixelsPerLogical() const { return pixelsPerLogical_; }
  // Each display's part of the frame, in the frame's pixels.
  std::vector<Rect> Parts() const;
  // The window on the first display, which stands for all of them where one is asked for.
  SDL_Window* First() const { return outputs_.front().window.get(); }

  // Shows every window, and asks for the keyboard for the one under the pointer.
  void Show();

  // A press at (x, y) of the window with this SDL id, in its logical pixels, as the frame's
  // pixel under it; empty when the window is not one of these.
  std::optional<SDL_Point> FramePoint(Uint32 windowId, int x, int y) const;

  // Each display's window is sent the rectangles inside its part, moved into its own pixels.
  void Send(std::span<const SDL_Rect> rects, const DrawFrame& draw) override;
  // The frame's size: the bounding box of the parts.
  SDL_Point PixelSize() const override { return size_; }
  Uint32 Format() const override { return SDL_PIXELFORMAT_RGB888; }

 private:
  struct Output {
    SDL_Rect logical{};  // the display, in the compositor's logical pixels
    Rect part;           // its part of the frame
    WindowHandle window;
    // After the window, so that it goes first.
    std::unique_ptr<FrameOutput> output;
  };

  SDL_Rect desktop_{};
  float pixelsPerLogical_ = 1.0f;
  SDL_Point size_{};
  std::vector<Output> outputs_;
};

}  // namespace riddled::platform::sdl
