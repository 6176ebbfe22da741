// A Unix socket that takes connections into its backlog and never answers: the peer that hangs,
// for the tests of giving up on a server in time.
#pragma once

#include <filesystem>

namespace riddled::e2e {

class MuteSocket {
 public:
  // Bound at `path` and listening; throws std::system_error when either fails.
  explicit MuteSocket(const std::filesystem::path& path);
  ~MuteSocket();
  MuteSocket(const MuteSocket&) = delete;
  MuteSocket& operator=(const MuteSocket&) = delete;

 private:
  int fd_;
};

}  // namespace riddled::e2e
