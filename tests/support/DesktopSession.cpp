// The files and the environment of a desktop session a test starts.
#include "tests/support/DesktopSession.h"

#include <fstream>
#include <utility>

namespace riddled::test {

// Gives a desktop session a temporary home and describes it to the session's programs. The
// constructor makes the runtime folder, WriteConfig puts settings under .config, and Environment
// returns the variables that lead programs to both folders, to the display and to the given bus.
DesktopSession::DesktopSession(std::string displayName, const PrivateBus& sessionBus)
    : display_(std::move(displayName)), busAddress_(sessionBus.Address()) {
  std::filesystem::create_directories(home_ / "runtime");
  // XDG_RUNTIME_DIR has to be its owner's alone, mode 0700, whatever the umask left.
  std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
}

void DesktopSession::WriteConfig(const std::string& name, const std::string& text) const {
  const std::filesystem::path file = home_ / ".config" / name;
  // An ofstream makes no folders, and `name` may hold some, as in "shell/settings.ini".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::vector<std::string> DesktopSession::Environment(const std::vector<std::string>& more) const {
  std::vector<std::string> environment{"PATH=/usr/bin:/bin",
                                       "DISPLAY=" + display_,
                                       "HOME=" + Home().string(),
                                       "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                                       "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
                                       "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
                                       "XDG_SESSION_TYPE=x11"};
  // Appended as they are: a name already listed above appears twice.
  environment.insert(environment.end(), more.begin(), more.end());
  return environment;
}

}  // namespace riddled::test
