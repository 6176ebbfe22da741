// The sound device over MCI's wave-audio device, driven by command strings like a sound control.
#pragma once

#include <optional>
#include <string>

#include "platform/SoundDevice.h"
#include "platform/win32/Winmm.h"

namespace riddled::platform::win32 {

// Load checks the file and opens it on the device ("open ... type waveaudio alias mmc"); Play
// plays it from its start ("play mmc"), opening it again after a Stop; Stop closes the device
// ("close mmc"), so the shot's Close, Open, Play always starts the bang at its first sample.
class MciSoundDevice : public SoundDevice {
 public:
  MciSoundDevice() = default;
  ~MciSoundDevice() override;
  MciSoundDevice(const MciSoundDevice&) = delete;
  MciSoundDevice& operator=(const MciSoundDevice&) = delete;

  std::unique_ptr<Sound> Load(const std::filesystem::path& file) override;
  void Play(const Sound& sound) override;
  void Stop() override;

 private:
  // Sends one command string; empty on success, else the device's reason.
  std::optional<std::string> Send(const std::wstring& command);
  // Opens the file on the device in place of whatever was open. Empty on success, else why not.
  std::optional<std::string> Open(const std::wstring& file);
  void Close();

  // Loaded by the first Load, so that a program that never plays a sound never loads it.
  std::optional<Winmm> winmm_;
  // The file open on the device now, if any.
  std::optional<std::wstring> open_;
};

}  // namespace riddled::platform::win32
