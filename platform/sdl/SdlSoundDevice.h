// The sound device over SDL audio. Sounds are decoded on a thread of the device's own, once per
// version of a file, and a file's new version the moment it appears; SDL's audio runs only while
// there is something to play, so between bangs the program sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/SoundDevice.h"
#include "platform/sdl/DeviceFormat.h"
#include "platform/sdl/SoundFile.h"

namespace riddled::platform::posix {
class UniqueFd;
}

namespace riddled::platform::sdl {

class AlsaMessagesSilenced;
class AudioOutput;
class FileWatch;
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
  // been loaded before or seen as it changed; from then on its directory is watched, so that a
  // new version is decoded as soon as it appears.
  std::unique_ptr<Sound> Load(const std::filesystem::path& file) override;
  // A sound still being decoded plays as soon as it is ready, unless the device is stopped or
  // another sound is played first.
  void Play(const Sound& sound) override;
  void Stop() override;

  // Whether the sound is decoded and would play; for those that must wait for it.
  bool Ready(const Sound& sound);

 private:
  // One version of one file: being decoded, decoded, or found unplayable.
  struct Loading {
    std::filesystem::path file;
    FileIdentity identity;
    std::unique_ptr<WaveDecoder> decoder;  // the device's thread's alone
    // Guarded by mutex_: the sound once decoded, or why it cannot be played; and whether a shot
    // has asked for it, which is when its refusal is said.
    std::shared_ptr<const Samples> samples;
    std::optional<std::string> refusal;
    bool asked = false;
  };
  struct Handle;

  // Under mutex_: the loading of this version of the file, the latest if it is that one, else a
  // new one, which is decoded.
  std::shared_ptr<Loading> VersionOf(const std::filesystem::path& file,
                                     const FileIdentity& identity);
  void Warn(const std::string& why);
  // Wakes the device's thread; under mutex_.
  void Wake();
  // Ends the device's thread's wait for work, under mutex_ or not.
  void SendWake();

  // On the device's thread.
  void Run();
  // Waits for a request, or for the watched file to change.
  void WaitForWork();
  void PlayNow(std::shared_ptr<const Samples> samples, std::uint64_t stopsSeen);
  // Empty when the device is open, else why it does not open.
  std::optional<std::string> OpenOutput(std::optional<DeviceFormat> format);
  void DecodeStep(const std::shared_ptr<Loading>& loading);
  void Finished(const std::shared_ptr<Loading>& loading, std::shared_ptr<const Samples> samples,
                std::optional<std::string> refusal);

  std::function<void(std::string_view)> warn_;
  // What wakes the device's thread: an eventfd.
  std::unique_ptr<posix::UniqueFd> wake_;
  int wakeError_;  // why there is no eventfd, if there is none

  std::mutex mutex_;
  std::condition_variable ended_;
  // Guarded by mutex_.
  std::shared_ptr<Loading> latest_;
  std::shared_ptr<Loading> decoding_;
  std::shared_ptr<const Samples> request_;  // to be played
  std::shared_ptr<Loading> pending_;        // played once decoded
  bool playedOut_ = false;
  bool noDevice_ = false;
  bool quit_ = false;
  bool threadEnded_ = false;
  bool sleeping_ = false;  // the device's thread waits in WaitForWork
  // How many times the device was stopped: changed under mutex_, read by SDL's audio thread too,
  // which silences a sound given before the latest stop. A stop needs no wake of the device's
  // thread, so a shot's stop, load and play wake it once.
  std::atomic<std::uint64_t> stops_{0};

  std::unique_ptr<SdlLogSilenced> logSilenced_;
  // The device's thread's alone.
  std::unique_ptr<AlsaMessagesSilenced> alsaSilenced_;
  std::unique_ptr<AudioOutput> output_;
  std::optional<DeviceFormat> format_;
  bool takesLayouts_ = false;
  std::shared_ptr<Loading> current_;
  std::unique_ptr<FileWatch> watch_;
  std::filesystem::path watched_;

  std::thread thread_;
};

}  // namespace riddled::platform::sdl
