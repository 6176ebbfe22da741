// Everything the program plays through SDL's disk audio driver, caught through a named pipe. The
// program opens its sound device for each bang and closes it when the bang is over, and the driver
// empties its file at every open; a pipe loses nothing, and shows each close as its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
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

 private:
  std::filesystem::path pipe_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> sessions_;
  std::atomic<int> closes_{0};
  std::atomic<int> quietSpells_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace riddled::test
