// The configuration of a private session dbus-daemon, for tests that must not touch the
// user's own bus.
#pragma once

#include <filesystem>

namespace riddled::test {

// Writes to `file` a session bus that listens on `socket` and lets every client own any name
// and send to any other, as the desktop's own session bus does.
void WriteSessionBusConfig(const std::filesystem::path& file, const std::filesystem::path& socket);

}  // namespace riddled::test
