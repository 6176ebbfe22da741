// A Unix socket that takes connections into its backlog and never answers.
#include "tests/support/MuteSocket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace riddled::test {

// Binds a Unix stream socket at the path and listens on it, but accepts nothing. The kernel
// completes connections into the backlog by itself, so a client's connect succeeds and its wait
// for an answer runs into its own time limit.
MuteSocket::MuteSocket(const std::filesystem::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
  if (!fd_) {
    throw std::system_error(errno, std::generic_category(), "socket");
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  if (bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd_.Get(), 4) != 0) {
    // Saved first, because building the message allocates and may change errno.
    const int error = errno;
    throw std::system_error(error, std::generic_category(), "bind and listen " + path.string());
  }
}

}  // namespace riddled::test
