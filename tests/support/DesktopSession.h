// The files and the environment of a desktop session that a test starts on its own display and
// bus: a home with the desktop's settings, and a runtime folder of the session's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/PrivateBus.h"
#include "tests/support/TempDir.h"

namespace riddled::test {

class DesktopSession {
 public:
  DesktopSession(std::string displayName, const PrivateBus& sessionBus);

  const std::filesystem::path& Home() const { return home_.Path(); }
  // Writes `text` to `name` under the home's .config (XDG_CONFIG_HOME), folders and all.
  void WriteConfig(const std::string& name, const std::string& text) const;
  // PATH, DISPLAY, HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS and
  // XDG_SESSION_TYPE (x11) for the session's programs, then `more` (NAME=value).
  std::vector<std::string> Environment(const std::vector<std::string>& more) const;

 private:
  TempDir home_{"riddled-e2e-desktop"};
  std::string display_;
  std::string busAddress_;
};

}  // namespace riddled::test
