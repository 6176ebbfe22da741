// The portal's back ends as installed: which ones the portal would use on this desktop.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace riddled::platform::portal {

// Where the portal looks for its back ends' descriptions, as it does: XDG_DESKTOP_PORTAL_DIR
// or the system's folder.
std::filesystem::path BackendFolder();

// The D-Bus names of the back ends described in `folder` that implement `interface` and are
// meant for the desktop `currentDesktop` names (XDG_CURRENT_DESKTOP, a colon-separated list).
std::vector<std::string> InstalledBackends(const std::filesystem::path& folder,
                                           std::string_view currentDesktop,
                                           std::string_view interface);

}  // namespace riddled::platform::portal
