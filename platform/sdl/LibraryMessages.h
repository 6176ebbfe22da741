// The libraries' own messages kept off the user's terminal: SDL's log and ALSA's error lines,
// which would otherwise come before, or instead of, the one line the program has to say.
#pragma once

#include <SDL.h>

namespace riddled::platform::sdl {

// While this lives, SDL's log writes nowhere; set before any other thread uses SDL.
class SdlLogSilenced {
 public:
  SdlLogSilenced();
  ~SdlLogSilenced();
  SdlLogSilenced(const SdlLogSilenced&) = delete;
  SdlLogSilenced& operator=(const SdlLogSilenced&) = delete;

 private:
  SDL_LogOutputFunction previous_ = nullptr;
  void* previousData_ = nullptr;
};

// While this lives, ALSA's library reports its errors to nobody. SDL loads the library only when
// its audio starts, and only if it is there; so is it loaded here, and silenced before SDL can use
// it (the same loaded library serves both).
class AlsaMessagesSilenced {
 public:
  AlsaMessagesSilenced();
  ~AlsaMessagesSilenced();
  AlsaMessagesSilenced(const AlsaMessagesSilenced&) = delete;
  AlsaMessagesSilenced& operator=(const AlsaMessagesSilenced&) = delete;

 private:
  void* library_ = nullptr;
};

}  // namespace riddled::platform::sdl
