// Owning handles for SDL's objects, so each is released exactly once on every path.
#pragma once

#include <SDL.h>

#include <memory>

namespace riddled::platform::sdl {

// One stateless deleter serves all the handles below: the pointer's type picks the overload with
// the matching SDL release call, and unique_ptr makes no call for null.
struct SdlDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  // Has to run before the renderer's: SDL_DestroyRenderer frees the renderer's textures too, and a
  // handle released later would pass a dangling pointer.
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
  void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
  void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};

using WindowHandle = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SdlDeleter>;
using CursorHandle = std::unique_ptr<SDL_Cursor, SdlDeleter>;
using AudioStreamHandle = std::unique_ptr<SDL_AudioStream, SdlDeleter>;

}  // namespace riddled::platform::sdl
