// The sound device over SDL audio. Sounds are decoded on a thread of the device's own, once per
// version of a file; SDL's audio runs only while there is something to play, so between bangs the
// program sleeps.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/SoundDevice.h"
#include "platform/sdl/DeviceFormat.h"
#include "platform/sdl/SoundFile.h"

namespace riddled::platform::sdl {

class AlsaMessagesSilenced;
class AudioOutput;
class SdlLogSilenced;
class WaveDecoder;

class SdlSoundDevice : public SoundDevice {
 public:
  // `warn` gets the line that says why nothing will be heard, from whichever thread finds it,
  // each time it finds it: whoever shows it to the user says it once.
  explicit SdlSoundDevice(std::function<void(std::string_view)> warn);
  ~SdlSoundDevice() override;
  SdlSoundDevice(const SdlSoundDevice&) = delete;
  SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

  // Returns at once. The file is decoded on the device's thread, unless this version of it has
  // been loaded before; until it is decoded, playing it plays nothing.
  std::unique_ptr<Sound> Load(const std::filesystem::path& file) override;
  void Play(const Sound& sound) override;
  void Stop() override;

  // Whether the sound is decoded and would play; for those that must wait for it.
  bool Ready(const Sound& sound);

 private:
  // One version of one file: being decoded, decoded, or found unplayable.
  struct Loading {
    std::filesystem::path file;
    FileIdentity identity;
    std::unique_ptr<WaveDecoder> decoder;    // the device's thread's alone
    std::shared_ptr<const Samples> samples;  // once decoded; guarded by mutex_
  };
  struct Handle;

  void Warn(const std::string& why);

  // On the device's thread.
  void Run();
  void PlayNow(std::shared_ptr<const Samples> samples);
  // Empty when the device is open, else why it does not open.
  std::optional<std::string> OpenOutput();
  void DecodeStep(const std::shared_ptr<Loading>& loading);
  void Finished(const std::shared_ptr<Loading>& loading, std::shared_ptr<const Samples> samples);

  std::function<void(std::string_view)> warn_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  // Guarded by mutex_.
  std::shared_ptr<Loading> latest_;
  std::shared_ptr<Loading> decoding_;
  std::optional<std::shared_ptr<const Samples>> request_;  // null samples: silence
  bool playedOut_ = false;
  bool noDevice_ = false;
  bool quit_ = false;
  bool threadEnded_ = false;

  std::unique_ptr<SdlLogSilenced> logSilenced_;
  // The device's thread's alone.
  std::unique_ptr<AlsaMessagesSilenced> alsaSilenced_;
  std::unique_ptr<AudioOutput> output_;
  std::optional<DeviceFormat> format_;
  std::shared_ptr<Loading> current_;

  std::thread thread_;
};

}  // namespace riddled::platform::sdl
