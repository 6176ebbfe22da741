// The program's window over SDL.
#include "platform/sdl/SdlWindow.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/Twips.h"
#include "platform/formats/EnlargeIcon.h"
#include "platform/formats/IconFile.h"
#include "platform/sdl/DisplayWindows.h"
#include "platform/sdl/FontFile.h"
#include "platform/sdl/FontLookup.h"
#include "platform/sdl/PictureBlit.h"
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/SdlPicture.h"
#include "platform/x11/X11DisplayScale.h"
#include "platform/x11/X11Hold.h"

namespace riddled::platform::sdl {

namespace {

// The part of a layer that is drawn, in window pixels. A picture in logical pixels has its
// pixels made at the display's scale, so that this is also the part of them to draw.
SDL_Rect DrawnRect(const Layer& layer, float scale) {
  const Rect shown = layer.Shown(scale);
  return {shown.x, shown.y, shown.width, shown.height};
}

[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what, SDL_GetError()); }

SurfaceHandle DecodeIcon(std::span<const std::uint8_t> ico) {
  const formats::PixelBuffer pixels = formats::DecodeIcon(ico);
  SurfaceHandle argb(
      SDL_CreateRGBSurfaceWithFormat(0, pixels.width, pixels.height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!argb) {
    Fail("failed to decode an icon");
  }
  for (int y = 0; y < pixels.height; ++y) {
    std::memcpy(
        static_cast<std::uint8_t*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch,
        pixels.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width),
        static_cast<std::size_t>(pixels.width) * 4);
  }
  return argb;
}

}  // namespace

SdlWindow::SdlWindow(const WindowSettings& settings, std::unique_ptr<ScreenReader> screen,
                     std::unique_ptr<FontConfigWarmUp> fonts,
                     std::shared_ptr<x11::ShmConnectionHandoff> handoff)
    : screen_(std::move(screen)), fonts_(std::move(fonts)) {
  x11_ = std::string_view(SDL_GetCurrentVideoDriver()) != "wayland";
  SurfaceHandle icon = DecodeIcon(settings.icon);
  std::unique_ptr<DisplayWindows> displays;
  if (x11_) {
    // The union of SDL's displays is the root in all but odd layouts, which the size read from
    // the X server below puts right. SDL does not list monitors made with `xrandr --setmonitor`.
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_UnionRect(&bounds_, &bounds, &bounds_);
      }
    }
    bounds_.x = 0;
    bounds_.y = 0;
    x11::RequestUnmanagedWindow();
    // Created at the desktop's own place and size, not through SDL's fullscreen flag: no window
    // manager places an X window that is not managed.
    window_.reset(
        SDL_CreateWindow(settings.caption.c_str(), bounds_.x, bounds_.y, std::max(1, bounds_.w),
                         std::max(1, bounds_.h),
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR));
    if (!window_) {
      Fail("failed to create the window");
    }
    SDL_SetWindowIcon(window_.get(), icon.get());
  } else {
    // A Wayland client cannot place itself: the compositor is asked for a fullscreen window on
    // each display instead.
    displays = std::make_unique<DisplayWindows>(settings.caption, icon.get());
    displays_ = displays.get();
    bounds_ = displays->Desktop();
  }
  hold_ = std::make_unique<x11::X11Hold>(x11_ ? window_.get() : displays->First());
  if (hold_->OnX11()) {
    const x11::Desktop& desktop = hold_->Layout();
    if (desktop.width != bounds_.w || desktop.height != bounds_.h) {
      bounds_ = {0, 0, desktop.width, desktop.height};
      SDL_SetWindowSize(window_.get(), bounds_.w, bounds_.h);
    }
  }
  // On X11 the frames go straight to the X server through a small shared segment. SDL's Wayland
  // driver gives no such access; there they go through a texture of an accelerated renderer on
  // each display's window.
  if (x11_) {
    output_ = CreateX11Output(window_.get(), std::move(handoff));
  } else {
    output_ = std::move(displays);
  }
  const SDL_Point pixels = output_->PixelSize();
  pixels_ = {0, 0, pixels.x, pixels.y};
  // A 30-bit screen's pixels are kept as read, ten bits a channel; others as 32-bit XRGB, a
  // 16-bit screen's widened.
  canvasFormat_ = output_->Format() == SDL_PIXELFORMAT_ARGB2101010 ? SDL_PIXELFORMAT_ARGB2101010
                                                                   : SDL_PIXELFORMAT_RGB888;
  // On X11 the desktop says its scale in Xft.dpi; on Wayland it is how many pixels SDL's drawable
  // has to each logical one, which SDL 2.26 gets right at 1.25 and 1.5 too.
  scale_ = x11_ ? x11::DisplayScale(window_.get()) : LayoutScale(displays_->PixelsPerLogical());
  // An icon used as a pointer has its hot spot at its centre. An X pointer is in screen pixels,
  // so it is enlarged to the display's scale; SDL 2.26 gives a Wayland compositor its pointer in
  // logical pixels, and the compositor enlarges it.
  SurfaceHandle pointer = DecodeIcon(formats::EnlargeIcon(settings.pointer, x11_ ? scale_ : 1.0f));
  cursor_.reset(SDL_CreateColorCursor(pointer.get(), pointer->w / 2, pointer->h / 2));
  if (!cursor_) {
    Fail("failed to create the pointer");
  }
  SDL_SetCursor(cursor_.get());
  hold_->Watch();
  // While another client held the keyboard or pointer the desktop stayed live, so what was read
  // ahead may be out of date: the first capture reads the screen again.
  readAheadStale_ = hold_->TakeInput();
}

SdlWindow::~SdlWindow() = default;

PicturePtr SdlWindow::CaptureScreen() {
  const Rect rect{bounds_.x, bounds_.y, bounds_.w, bounds_.h};
  // The first capture is the screen read ahead while the window was made, if it was, kept in
  // the memory it was read into.
  std::unique_ptr<KeptScreen> kept = screen_->TakeReadAhead(rect);
  if (kept && !readAheadStale_) {
    return std::make_unique<SdlPicture>(
        CanvasOver(std::move(kept), pixels_.w, pixels_.h, canvasFormat_), ++serials_);
  }
  std::shared_ptr<Canvas> canvas = NewCanvas(pixels_.w, pixels_.h, canvasFormat_);
  SDL_Surface* surface = canvas->surface.get();
  screen_->Read(rect, pixels_.w, pixels_.h, [&](std::span<const std::uint8_t> pixels, int pitch) {
    const auto row = static_cast<std::size_t>(pixels_.w) * 4;
    for (int y = 0; y < pixels_.h; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(surface->pixels) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch),
                  pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch),
                  row);
    }
  });
  return std::make_unique<SdlPicture>(std::move(canvas), ++serials_);
}

PixelPoint SdlWindow::ShownPlace(PixelPoint point) const {
  if (displays_) {
    return PlaceOnAMonitor(displays_->Parts(), point);
  }
  return hold_->OnX11() ? PlaceOnAMonitor(hold_->Layout().monitors, point) : point;
}

void SdlWindow::Show() {
  if (displays_) {
    displays_->Show();
  } else {
    SDL_ShowWindow(window_.get());
    SDL_RaiseWindow(window_.get());
  }
  hold_->Shown();
}

std::optional<Event> SdlWindow::NextEvent(bool wait) {
  SDL_Event native;
  for (;;) {
    if (wait ? SDL_WaitEvent(&native) == 0 : SDL_PollEvent(&native) == 0) {
      return std::nullopt;
    }
    if (native.type == SDL_WINDOWEVENT && (native.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                           native.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      // The window system lost what the window showed: the next present sends the whole frame.
      shownValid_ = false;
    }
    if (std::optional<Event> event = Translate(native)) {
      if (event->kind == Event::Kind::MouseDown && displays_) {
        // SDL reports a press in the logical pixels of the display's window it lands on.
        if (const std::optional<SDL_Point> point =
                displays_->FramePoint(native.button.windowID, event->x, event->y)) {
          event->x = point->x;
          event->y = point->y;
        }
      }
      return event;
    }
  }
}

bool SdlWindow::CoveredByBottom(const Frame& frame) const {
  if (frame.empty()) {
    return false;
  }
  const Layer& bottom = frame.front();
  const SDL_Rect drawn = DrawnRect(bottom, scale_);
  return static_cast<const SdlPicture*>(bottom.picture)->Opaque() && bottom.x == 0 &&
         bottom.y == 0 && drawn.w == pixels_.w && drawn.h == pixels_.h;
}

void SdlWindow::DrawFrame(const Frame& frame, SDL_Surface* target, SDL_Point origin) const {
  // The black ground shows only where the bottom picture leaves gaps; under an opaque
  // screen-sized one, clearing would be a whole screen written for nothing.
  if (!CoveredByBottom(frame)) {
    // Black is 0 in every format drawn in, with a 30-bit surface's unused alpha bits clear too.
    SDL_FillRect(target, nullptr, 0);
  }
  for (const Layer& layer : frame) {
    const SDL_Rect drawn = DrawnRect(layer, scale_);
    if (drawn.w <= 0 || drawn.h <= 0) {
      continue;
    }
    SDL_Rect source{0, 0, drawn.w, drawn.h};
    SDL_Rect place{drawn.x - origin.x, drawn.y - origin.y, drawn.w, drawn.h};
    BlitPicture(static_cast<const SdlPicture*>(layer.picture)->Surface(), source, target, place);
  }
}

void SdlWindow::Present(const Frame& frame) {
  std::vector<DrawnLayer> shown;
  shown.reserve(frame.size());
  for (const Layer& layer : frame) {
    shown.push_back(
        {static_cast<const SdlPicture*>(layer.picture)->Serial(), DrawnRect(layer, scale_)});
  }
  // The window still shows the last frame: only where this one differs is it drawn and sent
  // again. A shot changes two small areas, not the whole screen.
  const SDL_Rect screen{0, 0, pixels_.w, pixels_.h};
  std::vector<SDL_Rect> changed;
  const bool partial = shownValid_ && shown.size() == shown_.size();
  for (std::size_t index = 0; partial && index < frame.size(); ++index) {
    const DrawnLayer& before = shown_[index];
    const DrawnLayer& now = shown[index];
    const bool samePlace = SDL_RectEquals(&before.rect, &now.rect) == SDL_TRUE;
    if (samePlace && before.serial == now.serial) {
      continue;
    }
    const auto* picture = static_cast<const SdlPicture*>(frame[index].picture);
    if (samePlace && picture->Parent() == before.serial) {
      for (SDL_Rect rect : picture->Changed()) {
        rect.x += now.rect.x;
        rect.y += now.rect.y;
        changed.push_back(rect);
      }
    } else {
      changed.push_back(before.rect);
      changed.push_back(now.rect);
    }
  }
  if (!partial) {
    changed = {screen};
  }
  shown_ = std::move(shown);
  std::vector<SDL_Rect> visible;
  for (const SDL_Rect& rect : changed) {
    SDL_Rect clipped;
    // A hole's old place is both where the background changed and where the hole was.
    if (SDL_IntersectRect(&rect, &screen, &clipped) &&
        std::none_of(visible.begin(), visible.end(), [&](const SDL_Rect& sent) {
          return SDL_RectEquals(&sent, &clipped) == SDL_TRUE;
        })) {
      visible.push_back(clipped);
    }
  }
  if (visible.empty()) {
    return;
  }
  output_->Send(visible,
                [&](SDL_Surface* target, SDL_Point origin) { DrawFrame(frame, target, origin); });
  shownValid_ = true;
}

PicturePtr SdlWindow::Compose(const Frame& frame) {
  if (!CoveredByBottom(frame)) {
    std::shared_ptr<Canvas> canvas = NewCanvas(pixels_.w, pixels_.h, canvasFormat_);
    DrawFrame(frame, canvas->surface.get(), {0, 0});
    return std::make_unique<SdlPicture>(std::move(canvas), ++serials_);
  }
  // The frame is its opaque screen-sized bottom picture with the other layers drawn over it:
  // only where they lie does it differ from that picture, and only those rectangles are kept.
  const auto& bottom = *static_cast<const SdlPicture*>(frame.front().picture);
  std::vector<DrawnLayer> over;
  for (std::size_t index = 1; index < frame.size(); ++index) {
    over.push_back({static_cast<const SdlPicture*>(frame[index].picture)->Serial(),
                    DrawnRect(frame[index], scale_)});
  }
  // Layers at the top that the bottom picture already has at the top, in the same order, change
  // nothing outside the other layers' rectangles, whose stamps draw them again, when drawing
  // them over their own copy changes nothing: the credit line, on every shot after the first.
  std::size_t unchanged = 0;
  const std::vector<DrawnLayer>& before = bottom.DrawnOver();
  while (
      unchanged < over.size() && unchanged < before.size() &&
      over[over.size() - 1 - unchanged] == before[before.size() - 1 - unchanged] &&
      static_cast<const SdlPicture*>(frame[frame.size() - 1 - unchanged].picture)->SolidOrClear()) {
    ++unchanged;
  }
  const SDL_Rect screen{0, 0, pixels_.w, pixels_.h};
  std::vector<Stamp> stamps;
  for (std::size_t index = 0; index + unchanged < over.size(); ++index) {
    SDL_Rect visible;
    if (!SDL_IntersectRect(&over[index].rect, &screen, &visible)) {
      continue;
    }
    Stamp stamp{visible, SurfaceHandle(SDL_CreateRGBSurfaceWithFormat(0, visible.w, visible.h, 32,
                                                                      canvasFormat_))};
    if (!stamp.pixels) {
      Fail("failed to compose the window's picture");
    }
    SDL_SetSurfaceBlendMode(stamp.pixels.get(), SDL_BLENDMODE_NONE);
    DrawFrame(frame, stamp.pixels.get(), {visible.x, visible.y});
    stamps.push_back(std::move(stamp));
  }
  return std::make_unique<SdlPicture>(bottom, std::move(over), std::move(stamps), ++serials_);
}

PicturePtr SdlWindow::LoadPicture(std::span<const std::uint8_t> ico) {
  // The pixels are the picture as drawn, at the display's scale, which stays as it is for the
  // window's life; the picture still counts its own logical pixels.
  const formats::PixelBuffer logical = formats::DecodeIcon(ico);
  SurfaceHandle surface = DecodeIcon(formats::EnlargeIcon(ico, scale_));
  SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_BLEND);
  return std::make_unique<SdlPicture>(std::move(surface), logical.width, logical.height, ++serials_,
                                      true);
}

PicturePtr SdlWindow::RenderText(std::string_view text, const TextStyle& style, int wrapWidth) {
  if (fonts_) {
    fonts_->Wait();
  }
  const std::optional<std::string> file = FindFontFile(style.font);
  if (!file) {
    throw PlatformError("failed to find a font", style.font.name + " bold italic with Cyrillic");
  }
  if (!TTF_WasInit() && TTF_Init() != 0) {
    Fail("failed to start the font renderer");
  }
  const int pixels = FontPixels(style.font, scale_);
  const FontFile bytes(*file);
  std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> font(
      TTF_OpenFontRW(
          SDL_RWFromConstMem(bytes.Bytes().data(), static_cast<int>(bytes.Bytes().size())), 1,
          pixels),
      &TTF_CloseFont);
  if (!font) {
    Fail("failed to open " + *file);
  }
  const SDL_Color colour{style.colour.red, style.colour.green, style.colour.blue, 255};
  // Unsmoothed letters, each pixel either fully blue or clear: the credit line is drawn again over
  // its own copy in the background after every shot, and smoothed edges blended over themselves
  // would thicken shot by shot.
  SurfaceHandle surface(TTF_RenderUTF8_Solid_Wrapped(font.get(), std::string(text).c_str(), colour,
                                                     static_cast<Uint32>(wrapWidth)));
  if (!surface) {
    Fail("failed to render text");
  }
  // Its colour key becomes alpha: clear around the letters, opaque in them.
  SurfaceHandle argb(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) {
    Fail("failed to keep rendered text");
  }
  SDL_SetSurfaceBlendMode(argb.get(), SDL_BLENDMODE_BLEND);
  const int width = argb->w;
  const int height = argb->h;
  return std::make_unique<SdlPicture>(std::move(argb), width, height, ++serials_);
}

}  // namespace riddled::platform::sdl
