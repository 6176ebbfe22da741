// One fullscreen SDL window on each display, each showing its part of one frame.
#include "platform/sdl/DisplayWindows.h"

#include <algorithm>
#include <cmath>

#include "platform/PlatformError.h"

namespace riddled::platform::sdl {

namespace {

[[noreturn]] void Fail(const char* what) { throw PlatformError(what, SDL_GetError()); }

int Rounded(float value) { return static_cast<int>(std::lround(value)); }

// The display under the pointer: the one the user is looking at.
int DisplayUnderPointer() {
  int x = 0;
  int y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  const SDL_Point pointer{x, y};
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds)) {
      return display;
    }
  }
  return 0;
}

}  // namespace

DisplayWindows::DisplayWindows(const std::string& caption, SDL_Surface* icon) {
  std::vector<SDL_Rect> displays;
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0) {
      Fail("failed to find the display's size");
    }
    SDL_UnionRect(&desktop_, &bounds, &desktop_);
    displays.push_back(bounds);
  }
  if (displays.empty()) {
    Fail("failed to find the display's size");
  }
  for (const SDL_Rect& bounds : displays) {
    Output output;
    output.logical = bounds;
    // Created at the display's place: SDL asks the compositor for fullscreen on the display that
    // holds the window, since a Wayland client cannot place itself. In the display's own pixels
    // (SDL_WINDOW_ALLOW_HIGHDPI), so that the frozen desktop is drawn one captured pixel on one
    // screen pixel, not in logical pixels the compositor would enlarge.
    output.window.reset(
        SDL_CreateWindow(caption.c_str(), bounds.x, bounds.y, bounds.w, bounds.h,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                             SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!output.window) {
      Fail("failed to create the window");
    }
    SDL_SetWindowIcon(output.window.get(), icon);
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(output.window.get(), &width, &height);
    const float scale = static_cast<float>(width) / static_cast<float>(bounds.w);
    if (outputs_.empty() || std::abs(scale - pixelsPerLogical_) < 1e-3f) {
      // At the frame's scale: the display's part is its window's pixels, exactly.
      output.output = CreateRendererOutput(output.window.get());
    } else {
      output.output = CreateRendererOutput(
          output.window.get(),
          SDL_Point{Rounded(static_cast<float>(bounds.w) * pixelsPerLogical_),
                    Rounded(static_cast<float>(bounds.h) * pixelsPerLogical_)});
    }
    const SDL_Point pixels = output.output->PixelSize();
    if (outputs_.empty()) {
      pixelsPerLogical_ = static_cast<float>(pixels.x) / static_cast<float>(bounds.w);
    }
    output.part = {Rounded(static_cast<float>(bounds.x - desktop_.x) * pixelsPerLogical_),
                   Rounded(static_cast<float>(bounds.y - desktop_.y) * pixelsPerLogical_), pixels.x,
                   pixels.y};
    size_.x = std::max(size_.x, output.part.x + output.part.width);
    size_.y = std::max(size_.y, output.part.y + output.part.height);
    outputs_.push_back(std::move(output));
  }
}

std::vector<Rect> DisplayWindows::Parts() const {
  std::vector<Rect> parts;
  parts.reserve(outputs_.size());
  for (const Output& output : outputs_) {
    parts.push_back(output.part);
  }
  return parts;
}

void DisplayWindows::Show() {
  for (const Output& output : outputs_) {
    SDL_ShowWindow(output.window.get());
  }
  // Without this a compositor may leave the keyboard focus elsewhere. One window only: each
  // raise moves the focus.
  const auto focus = static_cast<std::size_t>(DisplayUnderPointer());
  SDL_RaiseWindow(outputs_[focus < outputs_.size() ? focus : 0].window.get());
}

std::optional<SDL_Point> DisplayWindows::FramePoint(Uint32 windowId, int x, int y) const {
  for (const Output& output : outputs_) {
    if (SDL_GetWindowID(output.window.get()) == windowId) {
      // The screen pixel under the pointer's hot spot is the one where its logical pixel starts.
      return SDL_Point{output.part.x + x * output.part.width / output.logical.w,
                       output.part.y + y * output.part.height / output.logical.h};
    }
  }
  return std::nullopt;
}

void DisplayWindows::Send(std::span<const SDL_Rect> rects, const DrawFrame& draw) {
  std::vector<SDL_Rect> local;
  for (const Output& output : outputs_) {
    local.clear();
    for (const SDL_Rect& rect : rects) {
      const Rect shown = Intersection({rect.x, rect.y, rect.w, rect.h}, output.part);
      if (!shown.Empty()) {
        local.push_back(
            {shown.x - output.part.x, shown.y - output.part.y, shown.width, shown.height});
      }
    }
    if (local.empty()) {
      continue;
    }
    output.output->Send(local, [&](SDL_Surface* target, SDL_Point origin) {
      draw(target, {origin.x + output.part.x, origin.y + output.part.y});
    });
  }
}

}  // namespace riddled::platform::sdl
