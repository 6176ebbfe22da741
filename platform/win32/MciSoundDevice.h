// The sound device over MCI's wave-audio device, driven by command strings like a sound control.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/SoundDevice.h"
#include "platform/win32/Winmm.h"

namespace riddled::platform::win32 {

// Load checks the file's header and opens it on the device ("open ... type waveaudio alias mmc");
// Play plays it from its start ("play mmc"), opening it again after a Stop; Stop closes the device
// ("close mmc"), so the shot's Close, Open, Play always starts the bang at its first sample. What
// the system's codecs play, plays; what they do not is refused with the system's own reason.
// The commands go to the device in their order on a thread of its own: MCI takes milliseconds
// for each (a close while a bang starts, tens of them), which a press, its hole or Escape never
// waits for.
class MciSoundDevice : public SoundDevice {
 public:
  // A longer sound plays its first minute.
  static constexpr long kLongestMilliseconds = 60'000;

  // `warn` gets the one line that says why a sound does not play; it is called on the device's
  // thread.
  explicit MciSoundDevice(std::function<void(std::string_view)> warn);
  ~MciSoundDevice() override;
  MciSoundDevice(const MciSoundDevice&) = delete;
  MciSoundDevice& operator=(const MciSoundDevice&) = delete;

  // Each gives its command to the device, which carries it out once it is released.
  std::unique_ptr<Sound> Load(const std::filesystem::path& file) override;
  void Play(const Sound& sound) override;
  void Stop() override;

  // Lets the device's thread carry out the commands given so far. The window releases them once
  // a frame is on the screen, or before it waits: a shot's hole is shown first, without MCI's
  // work on the system's side (its server, the sound's own thread) in its way.
  void Release();

 private:
  enum class Order { kOpen, kPlay, kClose };
  struct Command {
    Order order;
    std::wstring file;
  };
  void Queue(Command command);
  // The device's thread: carries out the commands in their order until the device goes.
  void Run();
  void Carry(const Command& command);

  // Sends one command string; empty on success, else the device's reason.
  std::optional<std::string> Send(const std::wstring& command);
  // Opens the file on the device in place of whatever was open. Empty on success, else why not.
  std::optional<std::string> Open(const std::wstring& file);
  void Close();

  // A file as it was when its header was last found good: its name, size and time written.
  struct FileStamp {
    std::wstring file;
    unsigned long sizeHigh;
    unsigned long sizeLow;
    unsigned long writtenHigh;
    unsigned long writtenLow;
    bool operator==(const FileStamp&) const = default;
  };

  std::function<void(std::string_view)> warn_;
  std::optional<FileStamp> checked_;
  bool deviceFound_ = false;
  // Loaded by the first Load, so that a program that never plays a sound never loads it.
  std::optional<Winmm> winmm_;
  // The file open on the device now, if any, and the command that plays it from its start: the
  // device's thread alone uses them.
  std::optional<std::wstring> open_;
  std::wstring play_;
  std::mutex mutex_;
  std::condition_variable waiting_;
  // Given and not yet released, and released to the device's thread.
  std::deque<Command> held_;
  std::deque<Command> commands_;
  bool ending_ = false;
  // Started by the first Load, after winmm_.
  std::thread thread_;
};

}  // namespace riddled::platform::win32
