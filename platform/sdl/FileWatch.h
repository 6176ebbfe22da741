// A watch on a file's directory that sees the file appear or change the moment it does: written
// and closed, renamed over, created, touched. A file's directory is watched rather than the file,
// so that a file replaced or put back after its removal is seen too.
#pragma once

#include <filesystem>
#include <string>

#include "platform/posix/UniqueFd.h"

namespace riddled::platform::sdl {

class FileWatch {
 public:
  // Watches nothing where the system gives no watch (too many watches, say): the file is then
  // only looked at when it is asked for.
  explicit FileWatch(const std::filesystem::path& file);

  // What to wait on for the file's changes; -1 when nothing is watched.
  int Descriptor() const { return inotify_.Get(); }

  // Reads every event waiting, without blocking; true when one of them was the file's.
  bool Changed();

 private:
  posix::UniqueFd inotify_;
  std::string name_;
};

}  // namespace riddled::platform::sdl
