// The program's window over SDL.
#include "platform/sdl/SdlWindow.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/EnlargeIcon.h"
#include "platform/PlatformError.h"
#include "platform/Twips.h"
#include "platform/sdl/FontLookup.h"
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/SdlPicture.h"
#include "platform/x11/X11DisplayScale.h"
#include "platform/x11/X11Hold.h"

namespace riddled::platform::sdl {

namespace {

// The part of a layer that is drawn, in window pixels. A picture in logical pixels has its
// texture made at the display's scale, so that this is also the part of its texture to draw.
SDL_Rect DrawnRect(const Layer& layer, float scale) {
  const Rect shown = layer.Shown(scale);
  return {shown.x, shown.y, shown.width, shown.height};
}

[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what, SDL_GetError()); }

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

SurfaceHandle DecodeIcon(std::span<const std::uint8_t> ico) {
  SDL_RWops* bytes = SDL_RWFromConstMem(ico.data(), static_cast<int>(ico.size()));
  SurfaceHandle decoded(IMG_LoadICO_RW(bytes));
  SDL_RWclose(bytes);
  if (!decoded) {
    Fail("failed to decode an icon");
  }
  SurfaceHandle argb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) {
    Fail("failed to convert an icon");
  }
  return argb;
}

}  // namespace

SdlWindow::SdlWindow(const WindowSettings& settings, std::unique_ptr<ScreenReader> screen,
                     std::unique_ptr<FontConfigWarmUp> fonts)
    : screen_(std::move(screen)), fonts_(std::move(fonts)) {
  x11_ = std::string_view(SDL_GetCurrentVideoDriver()) != "wayland";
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
  } else if (SDL_GetDisplayBounds(DisplayUnderPointer(), &bounds_) != 0) {
    Fail("failed to find the display's size");
  }
  // Created at the desktop's own place and size, not through SDL's fullscreen flag: no window
  // manager places an X window that is not managed. A Wayland client cannot place itself, so
  // there the compositor is asked for fullscreen on the display instead, in the display's own
  // pixels (SDL_WINDOW_ALLOW_HIGHDPI), so that the frozen desktop is drawn one captured pixel on
  // one screen pixel, not in logical pixels the compositor would enlarge.
  const Uint32 fullscreen = x11_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI;
  window_.reset(SDL_CreateWindow(
      settings.caption.c_str(), bounds_.x, bounds_.y, std::max(1, bounds_.w),
      std::max(1, bounds_.h),
      SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | fullscreen));
  if (!window_) {
    Fail("failed to create the window");
  }
  hold_ = std::make_unique<x11::X11Hold>(window_.get());
  if (hold_->OnX11()) {
    const x11::Desktop& desktop = hold_->Layout();
    if (desktop.width != bounds_.w || desktop.height != bounds_.h) {
      bounds_ = {0, 0, desktop.width, desktop.height};
      SDL_SetWindowSize(window_.get(), bounds_.w, bounds_.h);
    }
  }
  // The software renderer is the quickest to create and to draw here; every frame is a few
  // unscaled copies. SDL's Wayland driver has no window surface of its own to draw into, so
  // there it takes the accelerated renderer.
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                     x11_ ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED));
  if (!renderer_) {
    Fail("failed to create the renderer");
  }
  pixels_ = {0, 0, bounds_.w, bounds_.h};
  if (SDL_GetRendererOutputSize(renderer_.get(), &pixels_.w, &pixels_.h) != 0) {
    Fail("failed to find the window's size in pixels");
  }
  // On X11 the desktop says its scale in Xft.dpi; on Wayland it is how many pixels SDL's drawable
  // has to each logical one, which SDL 2.26 gets right at 1.25 and 1.5 too.
  scale_ = x11_ ? x11::DisplayScale(window_.get())
                : LayoutScale(static_cast<float>(pixels_.w) / static_cast<float>(bounds_.w));
  // The window surface is fresh shared memory: faulting in its pages one by one when the first
  // frame is drawn took about 9 ms at 1920x1080. They are made on a thread meanwhile, while the
  // screen is captured and the credit line rendered; the contents stay as they are.
  if (x11_) {
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_.get())) {
      const auto start = reinterpret_cast<std::uintptr_t>(surface->pixels) & ~std::uintptr_t{4095};
      const auto end = reinterpret_cast<std::uintptr_t>(surface->pixels) +
                       static_cast<std::uintptr_t>(surface->pitch) * surface->h;
      surfacePages_ = std::jthread([start, end] {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
      });
    }
  }
  SurfaceHandle icon = DecodeIcon(settings.icon);
  SDL_SetWindowIcon(window_.get(), icon.get());
  // An icon used as a pointer has its hot spot at its centre. An X pointer is in screen pixels,
  // so it is enlarged to the display's scale; SDL 2.26 gives a Wayland compositor its pointer in
  // logical pixels, and the compositor enlarges it.
  SurfaceHandle pointer = DecodeIcon(EnlargeIcon(settings.pointer, x11_ ? scale_ : 1.0f));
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

SdlWindow::~SdlWindow() {
  if (surfacePages_.joinable()) {
    surfacePages_.join();
  }
}

PicturePtr SdlWindow::CaptureScreen() {
  const Rect rect{bounds_.x, bounds_.y, bounds_.w, bounds_.h};
  // The first capture is the screen read ahead while the window was made, if it was. Its pixels
  // stay where they were read until the first frame is up: making a screen-sized texture costs
  // 8-10 ms at 1920x1080, most of it page faults, and the first frame does not need one.
  std::unique_ptr<KeptScreen> kept = screen_->TakeReadAhead(rect);
  if (kept && !readAheadStale_) {
    SurfaceHandle surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(kept->Pixels().data()), pixels_.w, pixels_.h, 32, kept->Pitch(),
        SDL_PIXELFORMAT_RGB888));
    if (surface) {
      SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
      auto picture = std::make_unique<SdlPicture>(std::move(surface), std::move(kept),
                                                  renderer_.get(), ++serials_);
      picture->ReturnTextureTo(spare_);
      return picture;
    }
  }
  // A render target, so that once released it can take the next composed frame.
  TextureHandle texture(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                          SDL_TEXTUREACCESS_TARGET, pixels_.w, pixels_.h));
  if (!texture) {
    Fail("failed to make room for the screen's picture");
  }
  screen_->Read(rect, pixels_.w, pixels_.h, [&](std::span<const std::uint8_t> pixels, int pitch) {
    if (SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), pitch) != 0) {
      Fail("failed to keep the screen's picture");
    }
  });
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
  auto picture = std::make_unique<SdlPicture>(std::move(texture), pixels_.w, pixels_.h, ++serials_);
  picture->ReturnTextureTo(spare_);
  return picture;
}

PixelPoint SdlWindow::ShownPlace(PixelPoint point) const {
  return hold_->OnX11() ? PlaceOnAMonitor(hold_->Layout().monitors, point) : point;
}

void SdlWindow::Show() {
  SDL_ShowWindow(window_.get());
  // Without this a Wayland compositor may leave the keyboard focus elsewhere.
  SDL_RaiseWindow(window_.get());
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
      // The X server lost what it showed, or SDL made a new window surface: the next present
      // draws and sends the whole frame.
      surfaceValid_ = false;
    }
    if (std::optional<Event> event = Translate(native)) {
      if (event->kind == Event::Kind::MouseDown && pixels_.w != bounds_.w) {
        // SDL reports a press in logical pixels; the screen pixel under the pointer's hot spot
        // is the one where that logical pixel starts.
        event->x = event->x * pixels_.w / bounds_.w;
        event->y = event->y * pixels_.h / bounds_.h;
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

void SdlWindow::Draw(const Frame& frame, bool toWindow) {
  // The black ground shows only where the bottom picture leaves gaps; under an opaque
  // screen-sized one, clearing would be a whole screen written for nothing.
  if (!CoveredByBottom(frame)) {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
  }
  for (const Layer& layer : frame) {
    const auto& picture = static_cast<const SdlPicture&>(*layer.picture);
    SDL_Rect target = DrawnRect(layer, scale_);
    if (target.w <= 0 || target.h <= 0) {
      continue;
    }
    const SDL_Rect source{0, 0, target.w, target.h};
    if (SDL_Surface* pending = toWindow ? picture.PendingSurface() : nullptr) {
      // Straight into the window surface, in order with what the renderer has drawn so far.
      SDL_RenderFlush(renderer_.get());
      SDL_BlitSurface(pending, &source, SDL_GetWindowSurface(window_.get()), &target);
    } else {
      SDL_RenderCopy(renderer_.get(), picture.Texture(), &source, &target);
    }
  }
}

void SdlWindow::Present(const Frame& frame) {
  if (surfacePages_.joinable()) {
    surfacePages_.join();
  }
  std::vector<ShownLayer> shown;
  shown.reserve(frame.size());
  for (const Layer& layer : frame) {
    shown.push_back({static_cast<const SdlPicture*>(layer.picture)->Serial(), DrawnRect(layer, scale_)});
  }
  // The software renderer draws into the window's own surface, which still holds the last
  // frame: only where this frame differs is it drawn again and sent to the X server. A shot
  // changes two small areas, not the whole screen.
  std::vector<SDL_Rect> changed;
  const bool partial = x11_ && surfaceValid_ && shown.size() == shown_.size();
  for (std::size_t index = 0; partial && index < frame.size(); ++index) {
    const ShownLayer& before = shown_[index];
    const ShownLayer& now = shown[index];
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
  shown_ = std::move(shown);
  if (!partial) {
    Draw(frame, x11_);
    SDL_RenderPresent(renderer_.get());
    surfaceValid_ = true;
    // Now that the frame is up, pictures drawn from our own memory get their textures, which
    // every later frame and shot draws from.
    for (const Layer& layer : frame) {
      static_cast<const SdlPicture*>(layer.picture)->Texture();
    }
    return;
  }
  const SDL_Rect screen{0, 0, pixels_.w, pixels_.h};
  std::vector<SDL_Rect> visible;
  for (const SDL_Rect& rect : changed) {
    SDL_Rect clipped;
    if (SDL_IntersectRect(&rect, &screen, &clipped)) {
      visible.push_back(clipped);
    }
  }
  if (visible.empty()) {
    return;
  }
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  for (const SDL_Rect& rect : visible) {
    // Each area is drawn from the bottom up as a whole frame would be, the black ground first.
    SDL_RenderSetClipRect(renderer_.get(), &rect);
    SDL_RenderFillRect(renderer_.get(), &rect);
    for (const Layer& layer : frame) {
      const SDL_Rect target = DrawnRect(layer, scale_);
      if (target.w > 0 && target.h > 0) {
        const SDL_Rect source{0, 0, target.w, target.h};
        SDL_RenderCopy(renderer_.get(), static_cast<const SdlPicture*>(layer.picture)->Texture(),
                       &source, &target);
      }
    }
  }
  SDL_RenderSetClipRect(renderer_.get(), nullptr);
  SDL_RenderFlush(renderer_.get());
  SDL_UpdateWindowSurfaceRects(window_.get(), visible.data(), static_cast<int>(visible.size()));
}

PicturePtr SdlWindow::Compose(const Frame& frame) {
  std::uint64_t spareSerial = 0;
  TextureHandle texture = spare_->Take(spareSerial);
  if (!texture) {
    texture.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_TARGET, pixels_.w, pixels_.h));
    if (!texture) {
      Fail("failed to compose the window's picture");
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
  }
  SDL_SetRenderTarget(renderer_.get(), texture.get());
  // When the bottom layer is an opaque screen-sized picture, the frame is that picture with the
  // other layers drawn over it. If the spare texture holds the picture it was composed from, only
  // the pixels where the two differ need copying before the layers are drawn; the whole screen
  // need not be copied on every shot.
  const SdlPicture* bottom =
      frame.empty() ? nullptr : static_cast<const SdlPicture*>(frame.front().picture);
  const bool covers = CoveredByBottom(frame);
  std::vector<SDL_Rect> changed;
  if (covers && spareSerial != 0 &&
      (spareSerial == bottom->Serial() || spareSerial == bottom->Parent())) {
    if (spareSerial != bottom->Serial()) {
      for (const SDL_Rect& rect : bottom->Changed()) {
        SDL_RenderCopy(renderer_.get(), bottom->Texture(), &rect, &rect);
      }
    }
    for (std::size_t index = 1; index < frame.size(); ++index) {
      const auto& picture = static_cast<const SdlPicture&>(*frame[index].picture);
      const SDL_Rect target = DrawnRect(frame[index], scale_);
      if (target.w > 0 && target.h > 0) {
        const SDL_Rect source{0, 0, target.w, target.h};
        SDL_RenderCopy(renderer_.get(), picture.Texture(), &source, &target);
      }
    }
  } else {
    Draw(frame, false);
  }
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  auto picture = std::make_unique<SdlPicture>(std::move(texture), pixels_.w, pixels_.h, ++serials_);
  if (covers) {
    const SDL_Rect screen{0, 0, pixels_.w, pixels_.h};
    for (std::size_t index = 1; index < frame.size(); ++index) {
      const SDL_Rect drawn = DrawnRect(frame[index], scale_);
      SDL_Rect visible;
      if (SDL_IntersectRect(&drawn, &screen, &visible)) {
        changed.push_back(visible);
      }
    }
    picture->SetOrigin(bottom->Serial(), std::move(changed));
  }
  picture->ReturnTextureTo(spare_);
  return picture;
}

PicturePtr SdlWindow::LoadPicture(std::span<const std::uint8_t> ico) {
  // The texture is the picture as drawn, at the display's scale, which stays as it is for the
  // window's life; the picture still counts its own logical pixels.
  const SurfaceHandle logical = DecodeIcon(ico);
  SurfaceHandle surface = DecodeIcon(EnlargeIcon(ico, scale_));
  TextureHandle texture(SDL_CreateTextureFromSurface(renderer_.get(), surface.get()));
  if (!texture) {
    Fail("failed to load a picture");
  }
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  return std::make_unique<SdlPicture>(std::move(texture), logical->w, logical->h, ++serials_,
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
  std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> font(TTF_OpenFont(file->c_str(), pixels),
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
  TextureHandle texture(SDL_CreateTextureFromSurface(renderer_.get(), surface.get()));
  if (!texture) {
    Fail("failed to keep rendered text");
  }
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  return std::make_unique<SdlPicture>(std::move(texture), surface->w, surface->h, ++serials_);
}

}  // namespace riddled::platform::sdl
