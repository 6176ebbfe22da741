// A Unix socket that takes connections into its backlog and never answers: the peer that hangs,
// for the tests of giving up on a server in time.
#pragma once

#include <filesystem>

#include "platform/posix/UniqueFd.h"

namespace riddled::test {

class MuteSocket {
 public:
  // Bound at `path` and listening; throws std::system_error when either fails.
  explicit MuteSocket(const std::filesystem::path& path);

 private:
  platform::posix::UniqueFd fd_;
};

}  // namespace riddled::test
