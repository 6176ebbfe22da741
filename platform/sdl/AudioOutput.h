// The sound card while there is something to play: SDL's audio started and the default device
// opened, both stopped again when this goes, so that nothing of them runs between bangs.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/sdl/DeviceFormat.h"

namespace riddled::platform::sdl {

class AudioOutput {
 public:
  // Starts SDL's audio and opens the default device, paused, in `format` exactly or, without
  // one, as near 44.1 kHz stereo as the device plays. `playedOut` is called on SDL's audio thread
  // once the sound has played to its end and a moment of silence has followed it. `stops` counts
  // the owner's stops: a sound plays only while it stays what it was when the sound was given, so
  // that a stop silences the device from its next buffer on without a call here. Throws
  // PlatformError.
  AudioOutput(std::optional<DeviceFormat> format, std::function<void()> playedOut,
              const std::atomic<std::uint64_t>& stops);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  DeviceFormat Format() const { return format_; }
  // Whether the sound server behind the device takes a surround sound and mixes it for its own
  // speakers: PulseAudio does (and PipeWire through it), in the layouts of MaskOrderLayout.
  bool TakesLayouts() const;

  // Plays the samples from their first one, cutting off what plays, until `stops` moves on from
  // `stopsSeen`; null plays silence. The device plays from the first call on.
  void Play(std::shared_ptr<const Samples> samples, std::uint64_t stopsSeen);
  // Whether the sound has ended and the silence after it has gone out.
  bool PlayedOut();

 private:
  // SDL's audio subsystem, started for as long as this lives.
  struct AudioSubsystem {
    AudioSubsystem();
    ~AudioSubsystem();
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;
  };

  static void SDLCALL Fill(void* self, Uint8* stream, int bytes);
  void Fill(Uint8* stream, std::size_t bytes);

  AudioSubsystem audio_;
  SDL_AudioDeviceID device_ = 0;
  DeviceFormat format_;
  std::function<void()> playedOut_;
  const std::atomic<std::uint64_t>& stops_;
  std::size_t silenceBeforeClosing_ = 0;
  // Under SDL's lock of the device: what plays, how far it has gone, the silence since its end.
  std::shared_ptr<const Samples> samples_;
  std::size_t position_ = 0;
  std::uint64_t stopsSeen_ = 0;
  std::size_t silenceSinceEnd_ = 0;
  bool told_ = false;
};

}  // namespace riddled::platform::sdl
