// The sound device over SDL audio: the event thread asks, the device's thread does the work.
#include "platform/sdl/SdlSoundDevice.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/PlatformError.h"
#include "platform/posix/UniqueFd.h"
#include "platform/sdl/AudioOutput.h"
#include "platform/sdl/FileWatch.h"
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
    : warn_(std::move(warn)),
      wake_(std::make_unique<posix::UniqueFd>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))),
      wakeError_(wake_->Get() < 0 ? errno : 0) {}

SdlSoundDevice::~SdlSoundDevice() {
  std::unique_lock lock(mutex_);
  quit_ = true;
  Wake();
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

std::shared_ptr<SdlSoundDevice::Loading> SdlSoundDevice::VersionOf(
    const std::filesystem::path& file, const FileIdentity& identity) {
  if (latest_ && latest_->file == file && latest_->identity == identity) {
    return latest_;
  }
  latest_ = std::make_shared<Loading>();
  latest_->file = file;
  latest_->identity = identity;
  if (identity.error != 0) {
    latest_->refusal = file.string() + ": " + std::strerror(identity.error);
  } else if (!noDevice_) {
    decoding_ = latest_;
  }
  if (pending_) {
    // A shot waiting for its sound hears the newest version of it, never an older one.
    pending_ = latest_;
  }
  return latest_;
}

std::unique_ptr<Sound> SdlSoundDevice::Load(const std::filesystem::path& file) {
  // A stat, a few microseconds: the only file work on the caller's thread.
  const FileIdentity identity = IdentityOf(file);
  std::unique_lock lock(mutex_);
  const std::shared_ptr<Loading> before = latest_;
  const std::shared_ptr<Loading> loading = VersionOf(file, identity);
  loading->asked = true;
  auto handle = std::make_unique<Handle>(loading);
  if (loading->refusal) {
    const std::string refusal = *loading->refusal;
    lock.unlock();
    Warn(refusal);
    return handle;
  }
  if (noDevice_) {
    return handle;
  }
  if (!thread_.joinable()) {
    if (wake_->Get() < 0) {
      noDevice_ = true;
      lock.unlock();
      Warn(std::string("no sound device: ") + std::strerror(wakeError_));
      return handle;
    }
    // Before the device's thread uses SDL at all.
    logSilenced_ = std::make_unique<SdlLogSilenced>();
    // SDL's audio starts and stops around every bang; nobody needs to hear of its devices.
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
    thread_ = std::thread(&SdlSoundDevice::Run, this);
  }
  // A version loaded before is decoded or being decoded: only a new one is news to the thread.
  if (loading != before) {
    Wake();
  }
  return handle;
}

void SdlSoundDevice::Play(const Sound& sound) {
  const std::shared_ptr<Loading>& loading = static_cast<const Handle&>(sound).loading;
  std::unique_lock lock(mutex_);
  pending_.reset();
  if (!loading->samples) {
    if (!loading->refusal && !noDevice_) {
      pending_ = loading;
    }
    return;
  }
  request_ = loading->samples;
  // The word goes once the lock is free, so that the thread it wakes does not wait for the lock
  // at once and sleep again. A thread that is not sleeping looks at the request before it does.
  const bool sleeping = sleeping_;
  lock.unlock();
  if (sleeping) {
    SendWake();
  }
}

void SdlSoundDevice::Stop() {
  std::lock_guard lock(mutex_);
  pending_.reset();
  request_.reset();
  // SDL's audio thread plays silence from its next buffer on; the device's thread is not woken.
  stops_.fetch_add(1, std::memory_order_release);
}

bool SdlSoundDevice::Ready(const Sound& sound) {
  std::lock_guard lock(mutex_);
  return static_cast<const Handle&>(sound).loading->samples != nullptr;
}

void SdlSoundDevice::Warn(const std::string& why) { warn_(why + kCarryingOn); }

void SdlSoundDevice::Wake() {
  // A thread at work looks at everything again before it sleeps: only a sleeping one needs the
  // system call.
  if (sleeping_) {
    SendWake();
  }
}

void SdlSoundDevice::SendWake() {
  const std::uint64_t one = 1;
  // Only a counter that is full could refuse, and a full one wakes the thread anyway.
  [[maybe_unused]] const ssize_t written = write(wake_->Get(), &one, sizeof one);
}

void SdlSoundDevice::Run() {
  // Named, so that a look at the process's threads says which one this is.
  pthread_setname_np(pthread_self(), "riddled-sound");
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (latest_ && latest_->file != watched_) {
      watched_ = latest_->file;
      lock.unlock();
      watch_ = std::make_unique<FileWatch>(watched_);
      lock.lock();
      continue;
    }
    // What the user hears comes first; decoding goes on between requests, a step at a time;
    // the device closes once it has played out and nothing is left to decode for it.
    if (request_) {
      std::shared_ptr<const Samples> samples = std::move(request_);
      request_.reset();
      // A stop since the request took it away; one from now on silences it.
      const std::uint64_t stopsSeen = stops_.load(std::memory_order_relaxed);
      lock.unlock();
      PlayNow(std::move(samples), stopsSeen);
    } else if (decoding_) {
      std::shared_ptr<Loading> loading = decoding_;
      lock.unlock();
      DecodeStep(loading);
    } else if (playedOut_) {
      playedOut_ = false;
      lock.unlock();
      if (output_ && output_->PlayedOut()) {
        output_.reset();
      }
    } else {
      sleeping_ = true;
      lock.unlock();
      // Waits with no timeout: between bangs this thread, like the rest of the program, sleeps.
      WaitForWork();
      lock.lock();
      sleeping_ = false;
      continue;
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

void SdlSoundDevice::WaitForWork() {
  pollfd waits[2] = {{.fd = wake_->Get(), .events = POLLIN, .revents = 0},
                     {.fd = watch_ ? watch_->Descriptor() : -1, .events = POLLIN, .revents = 0}};
  if (poll(waits, 2, -1) < 0) {
    return;
  }
  if (waits[0].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wake_->Get(), &count, sizeof count);
  }
  if (waits[1].revents != 0 && watch_->Changed()) {
    // The new version is decoded now, so that the next shot finds it ready.
    const FileIdentity identity = IdentityOf(watched_);
    std::lock_guard lock(mutex_);
    VersionOf(watched_, identity);
  }
}

std::optional<std::string> SdlSoundDevice::OpenOutput(std::optional<DeviceFormat> format) {
  if (output_) {
    return std::nullopt;
  }
  if (!alsaSilenced_) {
    alsaSilenced_ = std::make_unique<AlsaMessagesSilenced>();
  }
  try {
    output_ = std::make_unique<AudioOutput>(
        format,
        [this] {
          std::lock_guard lock(mutex_);
          playedOut_ = true;
          Wake();
        },
        stops_);
    return std::nullopt;
  } catch (const PlatformError& error) {
    return error.what();
  }
}

void SdlSoundDevice::PlayNow(std::shared_ptr<const Samples> samples, std::uint64_t stopsSeen) {
  // A bang opens the device if it was closed, in the bang's own channels. If it does not open now
  // (the sound server went away), the bang is lost quietly: the program said what it had to at
  // the start.
  const DeviceFormat wanted{format_->frequency, samples->channels};
  if (output_ && output_->Format() != wanted) {
    output_.reset();
  }
  if (!output_ && OpenOutput(wanted)) {
    return;
  }
  output_->Play(std::move(samples), stopsSeen);
}

void SdlSoundDevice::DecodeStep(const std::shared_ptr<Loading>& loading) {
  if (!format_) {
    // The first sound: the device is opened to learn its rate and channels, which the sound is
    // decoded for. It closes again once its silence has gone out.
    if (std::optional<std::string> failure = OpenOutput(std::nullopt)) {
      {
        std::lock_guard lock(mutex_);
        noDevice_ = true;
        decoding_.reset();
        pending_.reset();
      }
      Warn(*failure);
      return;
    }
    format_ = output_->Format();
    takesLayouts_ = output_->TakesLayouts();
    output_->Play(nullptr, stops_.load(std::memory_order_relaxed));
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
      loading->decoder = std::make_unique<WaveDecoder>(loading->file, *format_, takesLayouts_);
      return;
    }
    if (loading->decoder->Step()) {
      return;
    }
    samples = std::make_shared<const Samples>(loading->decoder->TakeSamples());
  } catch (const PlatformError& error) {
    Finished(loading, nullptr, error.what());
    return;
  } catch (const std::bad_alloc&) {
    Finished(loading, nullptr,
             loading->file.string() + ": too large to be decoded in the memory there is");
    return;
  }
  Finished(loading, std::move(samples), std::nullopt);
}

void SdlSoundDevice::Finished(const std::shared_ptr<Loading>& loading,
                              std::shared_ptr<const Samples> samples,
                              std::optional<std::string> refusal) {
  loading->decoder.reset();
  current_.reset();
  bool asked = false;
  {
    std::lock_guard lock(mutex_);
    loading->samples = samples;
    loading->refusal = refusal;
    asked = loading->asked;
    if (decoding_ == loading) {
      decoding_.reset();
    }
    if (pending_ == loading) {
      pending_.reset();
      if (samples) {
        request_ = std::move(samples);
      }
    }
  }
  // A version only seen as it changed (a file half copied, say) says nothing until a shot asks
  // for it.
  if (refusal && asked) {
    Warn(*refusal);
  }
}

}  // namespace riddled::platform::sdl
