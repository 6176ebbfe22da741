// SDL's events in the program's own terms.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/Event.h"

namespace riddled::platform::sdl {

// The event the program sees for a native one; empty for those it has no use for.
std::optional<Event> Translate(const SDL_Event& native);

}  // namespace riddled::platform::sdl
