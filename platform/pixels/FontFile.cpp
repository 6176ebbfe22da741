// Mapping a font file read-only: only the pages FreeType reads are ever faulted in.
#include "platform/pixels/FontFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PlatformError.h"

namespace riddled::platform::pixels {

// Opens the file, maps the whole of it for reading and closes the descriptor at once, since a
// mapping outlives it; the destructor unmaps the same address and length.
FontFile::FontFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw PlatformError("failed to open " + path, std::strerror(errno));
  }
  struct stat info {};
  void* address = MAP_FAILED;
  // mmap refuses a length of zero, so an empty file never reaches it.
  if (fstat(fd, &info) == 0 && info.st_size > 0) {
    size_ = static_cast<std::size_t>(info.st_size);
    address = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close(fd);
  if (address == MAP_FAILED) {
    throw PlatformError("failed to open " + path,
                        size_ == 0 ? "the file is empty" : std::strerror(error));
  }
  data_ = static_cast<const std::uint8_t*>(address);
}

FontFile::~FontFile() { munmap(const_cast<std::uint8_t*>(data_), size_); }

}  // namespace riddled::platform::pixels
