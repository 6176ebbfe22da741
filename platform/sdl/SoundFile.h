// A sound file opened so that it can never hold the program up: only a regular file is read,
// and never more of it than is asked for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/posix/UniqueFd.h"

namespace riddled::platform::sdl {

// What tells one version of a file from another: a file replaced, rewritten or touched has
// another identity. A file that cannot be looked at has the error that says why.
struct FileIdentity {
  int error = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::filesystem::path& file);

class SoundFile {
 public:
  // Throws PlatformError naming the file when it cannot be opened or is no regular file (a
  // directory, a pipe, a device such as /dev/zero).
  explicit SoundFile(const std::filesystem::path& file);

  std::uint64_t Size() const { return size_; }

  // Reads from `offset` into `into`, as many bytes as there are; returns how many. A read error
  // counts as the end of the file.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

 private:
  posix::UniqueFd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace riddled::platform::sdl
