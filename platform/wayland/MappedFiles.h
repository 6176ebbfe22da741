// Removing the names of shared-memory files this process made and never unlinked.
#pragma once

#include <filesystem>
#include <string_view>

namespace riddled::platform::wayland {

// Removes from `folder` the names of the files this process has mapped whose names begin with
// `prefix`. SDL 2.26's Wayland driver makes each cursor's buffer as such a file in
// XDG_RUNTIME_DIR and never unlinks it; the mapping keeps the buffer alive without its name.
// Only a file mapped here is touched, matched by device and inode, so another program's file
// that happens to share the pattern is never removed.
void RemoveMappedFiles(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace riddled::platform::wayland
