// The module's back end: SDL's audio.
#include "platform/sdl/SdlBackEnd.h"

#include <SDL.h>

#include "platform/posix/UncaughtFailures.h"
#include "platform/sdl/ContainedSoundDevice.h"

namespace riddled::platform::sdl {

namespace {

class ModuleBackEnd : public SdlBackEnd {
 public:
  explicit ModuleBackEnd(Warning warn)
      : sound_(std::make_unique<ContainedSoundDevice>(std::move(warn))) {}

  ~ModuleBackEnd() override {
    sound_.reset();
    SDL_Quit();
  }

  SoundDevice& Sound() override { return *sound_; }

 private:
  std::unique_ptr<ContainedSoundDevice> sound_;
};

}  // namespace

}  // namespace riddled::platform::sdl

extern "C" __attribute__((visibility("default"))) riddled::platform::sdl::SdlBackEnd*
RiddledCreateSdlBackEnd(riddled::platform::sdl::Warning warn) {
  // The module's runtime is not the program's: its threads end the process as the program's do.
  riddled::platform::posix::StopOnUncaughtFailures();
  try {
    return new riddled::platform::sdl::ModuleBackEnd(std::move(warn));
  } catch (...) {
    return nullptr;
  }
}
