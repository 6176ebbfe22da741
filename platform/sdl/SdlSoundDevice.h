// The sound device over SDL audio: opened once, on the first sound, and kept open.
#pragma once

#include <optional>
#include <string>

#include "platform/SoundDevice.h"

namespace riddled::platform::sdl {

class SdlSoundDevice : public SoundDevice {
 public:
  SdlSoundDevice() = default;
  ~SdlSoundDevice() override;
  SdlSoundDevice(const SdlSoundDevice&) = delete;
  SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

  std::unique_ptr<Sound> Load(const std::filesystem::path& file) override;
  void Play(const Sound& sound) override;
  void Stop() override;

 private:
  void OpenDevice();

  unsigned device_ = 0;
  int frequency_ = 0;
  int channels_ = 0;
  // Why the device could not be opened; it is tried only once.
  std::optional<std::string> failure_;
};

}  // namespace riddled::platform::sdl
