// The sound device over SDL audio: the event thread asks, the device's thread does the work.
#include "platform/sdl/SdlSoundDevice.h"

#include <SDL.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/PlatformError.h"
#include "platform/sdl/AudioOutput.h"
#include "platform/sdl/LibraryMessages.h"
#include "platform/sdl/WaveDecoder.h"

namespace riddled::platform::sdl {

namespace {

constexpr const char* kCarryingOn = "; carrying on without sound";
// Far longer than the device's thread takes to end (some 15 ms, when it closes the device),
// unless the sound server hangs it. The window is gone before this wait begins.
constexpr std::chrono::milliseconds kLongestGoodbye{1000};

}  // namespace

// A handle on one version of a file's sound, decoded or not yet.
struct SdlSoundDevice::Handle : public Sound {
  explicit Handle(std::shared_ptr<Loading> of) : loading(std::move(of)) {}
  std::shared_ptr<Loading> loading;
};

SdlSoundDevice::SdlSoundDevice(std::function<void(std::string_view)> warn)
    : warn_(std::move(warn)) {}

SdlSoundDevice::~SdlSoundDevice() {
  std::unique_lock lock(mutex_);
  quit_ = true;
  wake_.notify_one();
  if (!thread_.joinable()) {
    return;
  }
  // The thread ends after the step it is in, a millisecond or so, and after closing the device.
  // A sound server that stops answering in the middle of a call (one stopped with SIGSTOP, say)
  // keeps it there for as long as it likes. The window is gone by now and nothing the program
  // holds needs more than the system's own clean-up, so the program ends there and then.
  if (!ended_.wait_for(lock, kLongestGoodbye, [&] { return threadEnded_; }) &&
      std::uncaught_exceptions() == 0) {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
  lock.unlock();
  thread_.join();
}

std::unique_ptr<Sound> SdlSoundDevice::Load(const std::filesystem::path& file) {
  // A stat, a few microseconds: the only file work on the caller's thread.
  const FileIdentity identity = IdentityOf(file);
  std::unique_lock lock(mutex_);
  if (latest_ && latest_->file == file && latest_->identity == identity) {
    return std::make_unique<Handle>(latest_);
  }
  latest_ = std::make_shared<Loading>();
  latest_->file = file;
  latest_->identity = identity;
  auto handle = std::make_unique<Handle>(latest_);
  if (noDevice_) {
    return handle;
  }
  if (identity.error != 0) {
    lock.unlock();
    Warn(file.string() + ": " + std::strerror(identity.error));
    return handle;
  }
  decoding_ = latest_;
  if (!thread_.joinable()) {
    // Before the device's thread uses SDL at all. A decoder is handed pieces of a file, and the
    // last piece of a file cut short may end inside a compressed block: it decodes what it holds.
    logSilenced_ = std::make_unique<SdlLogSilenced>();
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "dropframe");
    // SDL's audio starts and stops around every bang; nobody needs to hear of its devices.
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
    thread_ = std::thread(&SdlSoundDevice::Run, this);
  }
  lock.unlock();
  wake_.notify_one();
  return handle;
}

void SdlSoundDevice::Play(const Sound& sound) {
  const std::shared_ptr<Loading>& loading = static_cast<const Handle&>(sound).loading;
  {
    std::lock_guard lock(mutex_);
    if (!loading->samples) {
      return;
    }
    request_ = loading->samples;
  }
  wake_.notify_one();
}

void SdlSoundDevice::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
      return;
    }
    request_ = std::shared_ptr<const Samples>();
  }
  wake_.notify_one();
}

bool SdlSoundDevice::Ready(const Sound& sound) {
  std::lock_guard lock(mutex_);
  return static_cast<const Handle&>(sound).loading->samples != nullptr;
}

void SdlSoundDevice::Warn(const std::string& why) { warn_(why + kCarryingOn); }

void SdlSoundDevice::Run() {
  // Named, so that a look at the process's threads says which one this is.
  pthread_setname_np(pthread_self(), "riddled-sound");
  std::unique_lock lock(mutex_);
  while (true) {
    // Waits with no timeout: between bangs this thread, like the rest of the program, sleeps.
    wake_.wait(lock, [&] { return quit_ || request_ || playedOut_ || decoding_; });
    if (quit_) {
      break;
    }
    // What the user hears comes first; decoding goes on between requests, a step at a time;
    // the device closes once it has played out and nothing is left to decode for it.
    if (request_) {
      std::shared_ptr<const Samples> samples = std::move(*request_);
      request_.reset();
      lock.unlock();
      PlayNow(std::move(samples));
    } else if (decoding_) {
      std::shared_ptr<Loading> loading = decoding_;
      lock.unlock();
      DecodeStep(loading);
    } else {
      playedOut_ = false;
      lock.unlock();
      if (output_ && output_->PlayedOut()) {
        output_.reset();
      }
    }
    lock.lock();
  }
  lock.unlock();
  output_.reset();
  // SDL keeps its error text for each thread that sets one, and frees it for its own threads only.
  SDL_TLSCleanup();
  lock.lock();
  threadEnded_ = true;
  ended_.notify_one();
}

std::optional<std::string> SdlSoundDevice::OpenOutput() {
  if (output_) {
    return std::nullopt;
  }
  if (!alsaSilenced_) {
    alsaSilenced_ = std::make_unique<AlsaMessagesSilenced>();
  }
  try {
    output_ = std::make_unique<AudioOutput>(format_, [this] {
      {
        std::lock_guard lock(mutex_);
        playedOut_ = true;
      }
      wake_.notify_one();
    });
    return std::nullopt;
  } catch (const PlatformError& error) {
    return error.what();
  }
}

void SdlSoundDevice::PlayNow(std::shared_ptr<const Samples> samples) {
  // Silence needs no device; a bang opens it if it was closed. If it does not open now (the sound
  // server went away), the bang is lost quietly: the program said what it had to at the start.
  if (!output_ && (!samples || OpenOutput())) {
    return;
  }
  output_->Play(std::move(samples));
}

void SdlSoundDevice::DecodeStep(const std::shared_ptr<Loading>& loading) {
  if (!format_) {
    // The first sound: the device is opened to learn its rate and channels, which the sound is
    // decoded for. It closes again once its silence has gone out.
    if (std::optional<std::string> failure = OpenOutput()) {
      {
        std::lock_guard lock(mutex_);
        noDevice_ = true;
        decoding_.reset();
      }
      Warn(*failure);
      return;
    }
    format_ = output_->Format();
    output_->Play(nullptr);
  }
  if (current_ != loading) {
    // A newer version of the file came while an older one was decoding: that one is dropped.
    if (current_) {
      current_->decoder.reset();
    }
    current_ = loading;
  }
  std::shared_ptr<const Samples> samples;
  try {
    if (!loading->decoder) {
      loading->decoder = std::make_unique<WaveDecoder>(loading->file, *format_);
      return;
    }
    if (loading->decoder->Step()) {
      return;
    }
    samples = std::make_shared<const Samples>(loading->decoder->TakeSamples());
  } catch (const PlatformError& error) {
    Finished(loading, nullptr);
    Warn(error.what());
    return;
  } catch (const std::bad_alloc&) {
    Finished(loading, nullptr);
    Warn(loading->file.string() + ": too large to be decoded in the memory there is");
    return;
  }
  Finished(loading, std::move(samples));
}

void SdlSoundDevice::Finished(const std::shared_ptr<Loading>& loading,
                              std::shared_ptr<const Samples> samples) {
  loading->decoder.reset();
  current_.reset();
  std::lock_guard lock(mutex_);
  loading->samples = std::move(samples);
  if (decoding_ == loading) {
    decoding_.reset();
  }
}

}  // namespace riddled::platform::sdl
