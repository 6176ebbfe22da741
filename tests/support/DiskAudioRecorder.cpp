// Reading the disk audio driver's pipe on a thread of the test's own.
#include "tests/support/DiskAudioRecorder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "platform/posix/UniqueFd.h"

namespace riddled::test {

namespace {

// Open without waiting for a writer. Until a writer comes, poll() then reports nothing; after the
// writer has gone it reports the end, and the pipe is opened afresh for the next one.
platform::posix::UniqueFd OpenForReading(const std::filesystem::path& pipe) {
  // O_CLOEXEC keeps this reading end out of the programs the test starts; one that inherited it
  // would hold the pipe open too.
  platform::posix::UniqueFd fd(open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    throw std::runtime_error("cannot open " + pipe.string());
  }
  return fd;
}

}  // namespace

DiskAudioRecorder::DiskAudioRecorder(std::filesystem::path pipe) : pipe_(std::move(pipe)) {
  // mkfifo fails when the path exists, so an ordinary file left there is not taken for the pipe.
  if (mkfifo(pipe_.c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make the pipe " + pipe_.string());
  }
  // The capture's initialiser runs on the calling thread: a pipe that cannot be opened throws from
  // the constructor, and a writer that comes once the constructor has returned finds a reader.
  thread_ = std::thread([this, fd = OpenForReading(pipe_)]() mutable {
    platform::posix::UniqueFd reading = std::move(fd);
    bool opened = false;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (;;) {
      pollfd wait{.fd = reading.Get(), .events = POLLIN, .revents = 0};
      // Zero means 20 ms with neither bytes nor a writer's hang-up, which is one quiet spell. The
      // stop flag is looked at only here, so bytes already waiting are read before the thread
      // ends.
      if (poll(&wait, 1, 20) == 0) {
        ++quietSpells_;
        if (stop_) {
          break;
        }
        continue;
      }
      const ssize_t got = read(reading.Get(), chunk.data(), chunk.size());
      if (got > 0) {
        // Taken before the lock, so that a wait for a caller copying the sessions does not make
        // the arrival look later.
        const auto when = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        // A session starts with its first bytes, not with the writer's open, so an open and close
        // without sound adds no empty session.
        if (!opened) {
          sessions_.emplace_back();
          opened = true;
        }
        // Must come before the insert below, since the session's size so far is this read's
        // offset: after a first read of 4096 bytes, the second is recorded at offset 4096.
        arrivals_.push_back(
            {when, sessions_.size() - 1, sessions_.back().size(), static_cast<std::size_t>(got)});
        sessions_.back().insert(sessions_.back().end(), chunk.begin(), chunk.begin() + got);
      } else if (got == 0) {
        opened = false;
        ++closes_;
        // The old descriptor would go on reporting the hang-up, and poll() would return at once
        // without ever counting a quiet spell. The new one is opened before the assignment closes
        // the old.
        reading = OpenForReading(pipe_);
      }
    }
  });
}

// The thread sees the flag at its next quiet spell. The pipe is removed only after the join,
// because until then the thread may open it again by name.
DiskAudioRecorder::~DiskAudioRecorder() {
  stop_ = true;
  thread_.join();
  std::filesystem::remove(pipe_);
}

namespace {

std::vector<StereoFrame> FramesOf(const std::vector<std::uint8_t>& bytes) {
  // Four bytes make a frame, and an unfinished one at the end is dropped: 10 bytes give 2 frames.
  std::vector<StereoFrame> frames(bytes.size() / 4);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Samples are little-endian and signed: the bytes 34 12 give 0x1234, and ff ff give -1.
    frames[i].left = static_cast<std::int16_t>(bytes[4 * i] | bytes[4 * i + 1] << 8);
    frames[i].right = static_cast<std::int16_t>(bytes[4 * i + 2] | bytes[4 * i + 3] << 8);
  }
  return frames;
}

}  // namespace

std::uintmax_t DiskAudioRecorder::Bytes() const {
  std::lock_guard lock(mutex_);
  std::uintmax_t bytes = 0;
  for (const auto& session : sessions_) {
    bytes += session.size();
  }
  return bytes;
}

void DiskAudioRecorder::Settle() const {
  // Two quiet spells after this call: the first may have begun before it.
  const int start = quietSpells_;
  while (quietSpells_ < start + 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Takes no lock itself: Sessions() does, and locking the same std::mutex twice on one thread is
// undefined.
std::vector<StereoFrame> DiskAudioRecorder::Frames() const {
  std::vector<StereoFrame> frames;
  for (const std::vector<StereoFrame>& session : Sessions()) {
    frames.insert(frames.end(), session.begin(), session.end());
  }
  return frames;
}

std::vector<std::vector<StereoFrame>> DiskAudioRecorder::Sessions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<StereoFrame>> sessions;
  for (const auto& session : sessions_) {
    sessions.push_back(FramesOf(session));
  }
  return sessions;
}

std::optional<std::chrono::steady_clock::time_point> DiskAudioRecorder::FirstSoundAfter(
    std::chrono::steady_clock::time_point since, std::size_t unitBytes) const {
  // 176.4 bytes for each millisecond.
  constexpr double kBytesPerMs = 44100.0 * 4 / 1000;
  std::lock_guard lock(mutex_);
  for (const Arrival& arrival : arrivals_) {
    if (arrival.when <= since) {
      continue;
    }
    const std::vector<std::uint8_t>& bytes = sessions_[arrival.session];
    // Steps through the read by 16-bit samples; a sample with either byte nonzero counts as sound.
    for (std::size_t at = 0; at + 1 < arrival.bytes; at += 2) {
      if (bytes[arrival.offset + at] != 0 || bytes[arrival.offset + at + 1] != 0) {
        // The end of the unit that holds the sound, counted from the arrival's start. With units
        // of 1024 bytes and sound at 1500, it is 2048; in an arrival of 4096 bytes another 2048
        // follow, so the answer is about 11.6 ms before the arrival.
        const std::size_t unitEnd = (at / unitBytes + 1) * unitBytes;
        const double laterMs =
            static_cast<double>(arrival.bytes > unitEnd ? arrival.bytes - unitEnd : 0) /
            kBytesPerMs;
        return arrival.when - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double, std::milli>(laterMs));
      }
    }
  }
  return std::nullopt;
}

}  // namespace riddled::test
