// Opening, feeding and closing SDL's audio device.
#include "platform/sdl/AudioOutput.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/PlatformError.h"
#include "platform/sdl/PulseAddress.h"

namespace riddled::platform::sdl {

namespace {

// 256 frames at 44.1 kHz is under 6 ms: a bang starts within a few milliseconds of a press.
constexpr Uint16 kBufferFrames = 256;
// After the sound, a quarter of a second of silence goes out before the device is closed: the
// device's own buffers then hold nothing of the bang any more.
constexpr int kSilenceBeforeClosingMs = 250;

}  // namespace

AudioOutput::AudioSubsystem::AudioSubsystem() {
  NamePulseAudioServer();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw PlatformError("no sound device", SDL_GetError());
  }
}

AudioOutput::AudioSubsystem::~AudioSubsystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

AudioOutput::AudioOutput(std::optional<DeviceFormat> format, std::function<void()> playedOut,
                         const std::atomic<std::uint64_t>& stops)
    : playedOut_(std::move(playedOut)), stops_(stops) {
  SDL_AudioSpec wanted{};
  wanted.freq = format ? format->frequency : 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(format ? format->channels : 2);
  wanted.samples = kBufferFrames;
  wanted.callback = &AudioOutput::Fill;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // The first time the device's own rate and channels are taken, so that nothing converts the
  // sound twice; after that the same again, which SDL then provides whatever the device does.
  device_ = SDL_OpenAudioDevice(
      nullptr, 0, &wanted, &obtained,
      format ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    throw PlatformError("no sound device", SDL_GetError());
  }
  format_ = {obtained.freq, obtained.channels};
  silenceBeforeClosing_ = static_cast<std::size_t>(format_.frequency) * kSilenceBeforeClosingMs /
                          1000 * static_cast<std::size_t>(format_.channels);
}

AudioOutput::~AudioOutput() { SDL_CloseAudioDevice(device_); }

bool AudioOutput::TakesLayouts() const {
  const char* driver = SDL_GetCurrentAudioDriver();
  const std::string_view name = driver ? driver : "";
  return name == "pulseaudio";
}

void AudioOutput::Play(std::shared_ptr<const Samples> samples, std::uint64_t stopsSeen) {
  SDL_LockAudioDevice(device_);
  samples_ = std::move(samples);
  position_ = 0;
  stopsSeen_ = stopsSeen;
  silenceSinceEnd_ = 0;
  told_ = false;
  SDL_UnlockAudioDevice(device_);
  // Opened paused, so that the first buffer asked of the program already holds the bang. (Until
  // then SDL's thread plays silence itself, a buffer at most while the device opens.)
  SDL_PauseAudioDevice(device_, 0);
}

bool AudioOutput::PlayedOut() {
  SDL_LockAudioDevice(device_);
  const bool done = silenceSinceEnd_ >= silenceBeforeClosing_;
  SDL_UnlockAudioDevice(device_);
  return done;
}

void SDLCALL AudioOutput::Fill(void* self, Uint8* stream, int bytes) {
  static_cast<AudioOutput*>(self)->Fill(stream, static_cast<std::size_t>(bytes));
}

void AudioOutput::Fill(Uint8* stream, std::size_t bytes) {
  const std::size_t wanted = bytes / sizeof(std::int16_t);
  std::size_t given = 0;
  if (samples_ && stops_.load(std::memory_order_acquire) != stopsSeen_) {
    // Stopped since it began: what is left of it is not heard, and the silence after it starts.
    position_ = samples_->data.size();
  }
  if (samples_ && position_ < samples_->data.size()) {
    given = std::min(wanted, samples_->data.size() - position_);
    std::memcpy(stream, samples_->data.data() + position_, given * sizeof(std::int16_t));
    position_ += given;
  }
  std::memset(stream + given * sizeof(std::int16_t), 0, bytes - given * sizeof(std::int16_t));
  silenceSinceEnd_ += wanted - given;
  if (!told_ && silenceSinceEnd_ >= silenceBeforeClosing_) {
    told_ = true;
    playedOut_();
  }
}

}  // namespace riddled::platform::sdl
