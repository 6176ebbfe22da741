// The module's sound device as the program sees it: nothing thrown inside gets out.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/SoundDevice.h"
#include "platform/sdl/SdlBackEnd.h"

namespace riddled::platform::sdl {

class SdlSoundDevice;

// The module carries a C++ runtime of its own, and an exception unwinding from its frames into
// the program's (whose runtime is linked in) would end the process on the spot. So every call
// from the program ends here: a failure inside (no memory, no thread for the device) becomes the
// one line for the user, and the program shoots on in silence.
class ContainedSoundDevice : public SoundDevice {
 public:
  explicit ContainedSoundDevice(Warning warn);
  ~ContainedSoundDevice() override;
  ContainedSoundDevice(const ContainedSoundDevice&) = delete;
  ContainedSoundDevice& operator=(const ContainedSoundDevice&) = delete;

  // No sound (null) when it could not be had.
  std::unique_ptr<Sound> Load(const std::filesystem::path& file) override;
  void Play(const Sound& sound) override;
  void Stop() override;

 private:
  // The device, made at its first use.
  SdlSoundDevice& Device();
  void WarnOfCurrentFailure() noexcept;

  Warning warn_;
  std::unique_ptr<SdlSoundDevice> device_;
};

}  // namespace riddled::platform::sdl
