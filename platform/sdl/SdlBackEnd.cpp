// The module's back end: SDL's audio.
#include "platform/sdl/SdlBackEnd.h"

#include <SDL.h>

#include "platform/sdl/SdlSoundDevice.h"

namespace riddled::platform::sdl {

namespace {

class ModuleBackEnd : public SdlBackEnd {
 public:
  explicit ModuleBackEnd(Warning warn) : warn_(std::move(warn)) {}

  ~ModuleBackEnd() override {
    sound_.reset();
    SDL_Quit();
  }

  SoundDevice& Sound() override {
    if (!sound_) {
      sound_ = std::make_unique<SdlSoundDevice>(warn_);
    }
    return *sound_;
  }

 private:
  Warning warn_;
  std::unique_ptr<SdlSoundDevice> sound_;
};

}  // namespace

}  // namespace riddled::platform::sdl

extern "C" __attribute__((visibility("default"))) riddled::platform::sdl::SdlBackEnd*
RiddledCreateSdlBackEnd(riddled::platform::sdl::Warning warn) {
  try {
    return new riddled::platform::sdl::ModuleBackEnd(std::move(warn));
  } catch (...) {
    return nullptr;
  }
}
