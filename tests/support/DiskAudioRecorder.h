// Everything the program plays through SDL's disk audio driver, caught through a named pipe. The
// program opens its sound device for each bang and closes it when the bang is over, and the driver
// empties its file at every open; a pipe loses nothing, and shows each close as its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/Audio.h"

namespace riddled::test {

class DiskAudioRecorder {
 public:
  // Makes the pipe (which must not exist) and starts listening on it.
  explicit DiskAudioRecorder(std::filesystem::path pipe);
  ~DiskAudioRecorder();
  DiskAudioRecorder(const DiskAudioRecorder&) = delete;
  DiskAudioRecorder& operator=(const DiskAudioRecorder&) = delete;

  // Where SDL_DISKAUDIOFILE should point.
  const std::filesystem::path& Pipe() const { return pipe_; }

  // How much has been played so far, in bytes.
  std::uintmax_t Bytes() const;
  // How many times the device has been closed after playing.
  int Closes() const { return closes_; }
  // Everything played so far, as the disk driver's frames.
  std::vector<StereoFrame> Frames() const;
  // What was played between the device's opening and its closing, for each time it was opened.
  std::vector<std::vector<StereoFrame>> Sessions() const;
  // Waits until whatever is in the pipe now has been read; after the program has ended, Frames()
  // then holds all it played.
  void Settle() const;

  // When the first block of `unitBytes` holding sound that arrived after `since` left the
  // writer. The disk driver writes through a stdio buffer, so one arrival (4096 bytes) carries
  // four of SDL's 256-frame device buffers, each handed over about 5.8 ms after the one before:
  // the moment a loud buffer left the program is its arrival less the playing time (16-bit
  // stereo at 44.1 kHz) of what came after it in the same arrival. A recorder of a sound
  // server's output hands over what it has as it comes, a frame (4 bytes) being the unit then.
  std::optional<std::chrono::steady_clock::time_point> FirstSoundAfter(
      std::chrono::steady_clock::time_point since, std::size_t unitBytes) const;

 private:
  // One read from the pipe: when, and where its bytes lie in sessions_.
  struct Arrival {
    std::chrono::steady_clock::time_point when;
    std::size_t session;
    std::size_t offset;
    std::size_t bytes;
  };

  std::filesystem::path pipe_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> sessions_;
  std::vector<Arrival> arrivals_;
  std::atomic<int> closes_{0};
  std::atomic<int> quietSpells_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace riddled::test
