// Watching a file's directory with inotify.
#include "platform/sdl/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace riddled::platform::sdl {

namespace {

// What changes a file's sound: a write that has ended, a rename onto its name, a new file or
// link of its name, a touch. Writes still going on are left for their close.
constexpr std::uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB;

}  // namespace

FileWatch::FileWatch(const std::filesystem::path& file)
    : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(file.filename().string()) {
  std::filesystem::path directory = file.parent_path();
  if (directory.empty()) {
    directory = ".";
  }
  if (inotify_.Get() >= 0 &&
      inotify_add_watch(inotify_.Get(), directory.c_str(), kChanges | IN_ONLYDIR) < 0) {
    inotify_.Reset();
  }
}

bool FileWatch::Changed() {
  bool changed = false;
  // Room for many events at once; each is aligned as the kernel writes them.
  alignas(inotify_event) char buffer[16 * 1024];
  while (inotify_.Get() >= 0) {
    const ssize_t got = read(inotify_.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.mask & IN_IGNORED) {
        // The directory itself went away: nothing more will come.
        inotify_.Reset();
      } else if ((event.mask & IN_Q_OVERFLOW) || (event.len > 0 && name_ == name)) {
        // The file's, or lost events that may have been the file's.
        changed = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return changed;
}

}  // namespace riddled::platform::sdl
