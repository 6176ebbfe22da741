// Drawing one picture into another, in the target's own pixel format.
#pragma once

#include <SDL.h>

namespace riddled::platform::sdl {

// Draws the `source` part of `from` at `place` in `to`, clipped as SDL_BlitSurface clips, with
// `from`'s blend mode (none, or blending by alpha). A 32-bit ARGB picture drawn into a 30-bit
// (ARGB2101010) surface is blended ten bits to a channel by this code instead: SDL's blitters go
// through eight bits and would change the low bits of every pixel they pass over, clear ones
// included. Throws PlatformError.
void BlitPicture(SDL_Surface* from, const SDL_Rect& source, SDL_Surface* to, SDL_Rect place);

}  // namespace riddled::platform::sdl
