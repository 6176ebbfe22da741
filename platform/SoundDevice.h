// The sound device: sounds decoded from wave files, played one at a time.
#pragma once

#include <filesystem>
#include <memory>

namespace riddled::platform {

// A decoded sound, ready for the device.
class Sound {
 public:
  virtual ~Sound() = default;
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  // Prepares a wave file's sound for this device. A device may decode it on a thread of its
  // own and return at once; until it is ready, playing it plays nothing. Throws PlatformError
  // when the file cannot be played or there is no working device; a device that finds that out
  // only later says so itself, once.
  virtual std::unique_ptr<Sound> Load(const std::filesystem::path& file) = 0;

  // Starts the sound from its beginning, cutting off whatever is playing, and returns at once.
  virtual void Play(const Sound& sound) = 0;

  // Silences the device at once.
  virtual void Stop() = 0;
};

}  // namespace riddled::platform
