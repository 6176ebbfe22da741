// Keeping SDL's log and ALSA's error lines off stderr.
#include "platform/sdl/LibraryMessages.h"

#include <dlfcn.h>

namespace riddled::platform::sdl {

namespace {

void SDLCALL DiscardSdlLog(void*, int, SDL_LogPriority, const char*) {}

// ALSA's error handler and the call that sets it, as <alsa/error.h> declares them.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void DiscardAlsaError(const char*, int, const char*, int, const char*, ...) {}

SetAlsaErrorHandler SetterIn(void* library) {
  return library
             ? reinterpret_cast<SetAlsaErrorHandler>(dlsym(library, "snd_lib_error_set_handler"))
             : nullptr;
}

}  // namespace

SdlLogSilenced::SdlLogSilenced() {
  SDL_LogGetOutputFunction(&previous_, &previousData_);
  SDL_LogSetOutputFunction(&DiscardSdlLog, nullptr);
}

SdlLogSilenced::~SdlLogSilenced() { SDL_LogSetOutputFunction(previous_, previousData_); }

AlsaMessagesSilenced::AlsaMessagesSilenced()
    : library_(dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
  if (const SetAlsaErrorHandler set = SetterIn(library_)) {
    set(&DiscardAlsaError);
  }
}

AlsaMessagesSilenced::~AlsaMessagesSilenced() {
  if (const SetAlsaErrorHandler set = SetterIn(library_)) {
    // Back to ALSA's own, for whoever loaded the library too.
    set(nullptr);
  }
  if (library_) {
    dlclose(library_);
  }
}

}  // namespace riddled::platform::sdl
