// The sound device over SDL audio.
#include "platform/sdl/SdlSoundDevice.h"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/WaveFile.h"
#include "platform/sdl/SdlHandles.h"

namespace riddled::platform::sdl {

namespace {

// 256 frames at 44.1 kHz is under 6 ms: a bang starts within a few milliseconds of a press.
constexpr Uint16 kBufferFrames = 256;
// Far more than any bang; a larger file is not worth reading.
constexpr std::uintmax_t kLargestFile = 16 * 1024 * 1024;

class SdlSound : public Sound {
 public:
  explicit SdlSound(std::vector<std::uint8_t> converted) : samples(std::move(converted)) {}
  std::vector<std::uint8_t> samples;  // in the device's own format
};

SDL_AudioFormat SdlFormatOf(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8:
      return AUDIO_U8;
    case SampleFormat::S16:
      return AUDIO_S16LSB;
    case SampleFormat::S32:
      return AUDIO_S32LSB;
    case SampleFormat::F32:
      return AUDIO_F32LSB;
  }
  return AUDIO_S16LSB;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) {
    throw PlatformError(file.string(), error.message());
  }
  if (size > kLargestFile) {
    throw PlatformError(file.string(), "too large for a sound");
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    throw PlatformError(file.string(), "cannot be read");
  }
  return bytes;
}

// When the file already has the device's sample format and rate, its samples are played as they
// are, each mono sample on every channel. SDL's converter goes through floating point and can
// move a sample by one step; the bang should leave the program exactly as it was made.
std::optional<std::vector<std::uint8_t>> CopyExactly(const WaveData& wave, int frequency,
                                                     int channels) {
  if (wave.format != SampleFormat::S16 || wave.sampleRate != frequency ||
      (wave.channels != channels && wave.channels != 1)) {
    return std::nullopt;
  }
  if (wave.channels == channels) {
    return std::vector<std::uint8_t>(wave.samples.begin(), wave.samples.end());
  }
  // Each 2-byte sample copied to every channel, into room made once: byte by byte through
  // push_back this was a tenth of a shot's time.
  const std::size_t frames = wave.samples.size() / 2;
  const auto width = static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> samples(frames * 2 * width);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (std::size_t channel = 0; channel < width; ++channel) {
      std::memcpy(&samples[(frame * width + channel) * 2], &wave.samples[frame * 2], 2);
    }
  }
  return samples;
}

}  // namespace

SdlSoundDevice::~SdlSoundDevice() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
  }
}

void SdlSoundDevice::OpenDevice() {
  if (device_ != 0 || failure_) {
    return;
  }
  // On its own, so that a missing sound card never takes the window down with it.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure_ = SDL_GetError();
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 2;
  wanted.samples = kBufferFrames;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    failure_ = SDL_GetError();
    return;
  }
  frequency_ = obtained.freq;
  channels_ = obtained.channels;
  SDL_PauseAudioDevice(device_, 0);
}

std::unique_ptr<Sound> SdlSoundDevice::Load(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = ReadFile(file);
  WaveData wave;
  try {
    wave = ParseWave(bytes);
  } catch (const WaveError& error) {
    throw PlatformError(file.string(), error.what());
  }
  OpenDevice();
  if (failure_) {
    throw PlatformError("no sound device", *failure_);
  }
  if (std::optional<std::vector<std::uint8_t>> exact = CopyExactly(wave, frequency_, channels_)) {
    return std::make_unique<SdlSound>(std::move(*exact));
  }
  AudioStreamHandle stream(
      SDL_NewAudioStream(SdlFormatOf(wave.format), static_cast<Uint8>(wave.channels),
                         wave.sampleRate, AUDIO_S16LSB, static_cast<Uint8>(channels_), frequency_));
  if (!stream ||
      SDL_AudioStreamPut(stream.get(), wave.samples.data(),
                         static_cast<int>(wave.samples.size())) != 0 ||
      SDL_AudioStreamFlush(stream.get()) != 0) {
    throw PlatformError(file.string(), std::string("cannot be converted: ") + SDL_GetError());
  }
  std::vector<std::uint8_t> samples(
      static_cast<std::size_t>(SDL_AudioStreamAvailable(stream.get())));
  const int got =
      SDL_AudioStreamGet(stream.get(), samples.data(), static_cast<int>(samples.size()));
  samples.resize(static_cast<std::size_t>(std::max(got, 0)));
  return std::make_unique<SdlSound>(std::move(samples));
}

void SdlSoundDevice::Play(const Sound& sound) {
  const auto& samples = static_cast<const SdlSound&>(sound).samples;
  SDL_ClearQueuedAudio(device_);
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size()));
}

void SdlSoundDevice::Stop() {
  if (device_ != 0) {
    SDL_ClearQueuedAudio(device_);
  }
}

}  // namespace riddled::platform::sdl
