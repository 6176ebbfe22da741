// The SDL part of the program, carried inside the program file and loaded only when needed, so
// that neither SDL nor the sound libraries it links (ALSA, PulseAudio, Wayland's) are loaded
// before the first frame on X11.
#pragma once

#include <memory>

#include "platform/sdl/SdlBackEnd.h"

namespace riddled::platform::native {

class SdlModule {
 public:
  // Loads the module and makes its back end. Throws PlatformError when it cannot be loaded.
  explicit SdlModule(sdl::Warning warn);
  ~SdlModule();
  SdlModule(const SdlModule&) = delete;
  SdlModule& operator=(const SdlModule&) = delete;

  sdl::SdlBackEnd& BackEnd() { return *backEnd_; }

 private:
  void* library_ = nullptr;
  std::unique_ptr<sdl::SdlBackEnd> backEnd_;
};

}  // namespace riddled::platform::native
