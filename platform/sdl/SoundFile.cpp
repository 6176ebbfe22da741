// Opening and reading a sound file without blocking on it.
#include "platform/sdl/SoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PlatformError.h"

namespace riddled::platform::sdl {

namespace {

FileIdentity IdentityFromStat(const struct stat& info) {
  auto nanoseconds = [](const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return {.device = info.st_dev,
          .inode = info.st_ino,
          .size = static_cast<std::int64_t>(info.st_size),
          .modifiedNs = nanoseconds(info.st_mtim),
          .changedNs = nanoseconds(info.st_ctim)};
}

}  // namespace

FileIdentity IdentityOf(const std::filesystem::path& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) {
    return {.error = errno};
  }
  return IdentityFromStat(info);
}

SoundFile::SoundFile(const std::filesystem::path& file)
    // Non-blocking, so that opening a named pipe with no writer returns at once; what it is, is
    // then asked of the open file itself, so that it cannot be swapped in between.
    : fd_(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
  if (!fd_) {
    throw PlatformError(file.string(), std::strerror(errno));
  }
  struct stat info {};
  if (fstat(fd_.Get(), &info) != 0) {
    throw PlatformError(file.string(), std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    throw PlatformError(file.string(), S_ISDIR(info.st_mode) ? "a directory, not a sound file"
                                                             : "not a regular file");
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

std::size_t SoundFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got =
        pread(fd_.Get(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace riddled::platform::sdl
