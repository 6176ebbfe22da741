// Finding the process's mapped files through /proc/self/maps.
#include "platform/wayland/MappedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace riddled::platform::wayland {

namespace {

// Scans the process's own memory map for files directly inside a folder whose names start with a
// prefix, then unlinks those names. A first pass gathers the matches into a set ordered by device,
// inode and name, so a file mapped in several pieces counts once. A second pass compares what each
// name refers to now with what was gathered before removing it. A name that cannot be checked or
// removed is passed over without a report.
struct MappedFile {
  unsigned major = 0;
  unsigned minor = 0;
  ino_t inode = 0;
  std::string name;
  bool operator<(const MappedFile& other) const {
    return std::tie(major, minor, inode, name) <
           std::tie(other.major, other.minor, other.inode, other.name);
  }
};

}  // namespace

void RemoveMappedFiles(const std::filesystem::path& folder, std::string_view prefix) {
  // A mapping's line: range, permissions, offset, device (major:minor in hex), inode, path.
  std::set<MappedFile> found;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, path;
    unsigned long inode = 0;
    // Anonymous memory and entries such as [heap] carry inode 0 and name no file.
    if (!(fields >> range >> permissions >> offset >> device >> inode) || inode == 0) continue;
    // The path is the rest of the line, as it may hold spaces; std::ws skips the padding before
    // it.
    std::getline(fields >> std::ws, path);
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    if (file.parent_path() != folder || !name.starts_with(prefix)) continue;
    MappedFile mapped;
    // The parts are hexadecimal: "fd:01" gives major 253 and minor 1.
    if (std::sscanf(device.c_str(), "%x:%x", &mapped.major, &mapped.minor) != 2) continue;
    mapped.inode = static_cast<ino_t>(inode);
    mapped.name = name;
    found.insert(mapped);
  }
  if (found.empty()) return;
  const int directory = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  for (const MappedFile& mapped : found) {
    struct stat named {};
    // The name must still be the file that is mapped here, not one put in its place.
    if (fstatat(directory, mapped.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode) && named.st_ino == mapped.inode &&
        major(named.st_dev) == mapped.major && minor(named.st_dev) == mapped.minor) {
      unlinkat(directory, mapped.name.c_str(), 0);
    }
  }
  close(directory);
}

}  // namespace riddled::platform::wayland
