// Removing the names of the process's own mapped files, and of nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/wayland/MappedFiles.h"

#include "platform/posix/UniqueFd.h"

namespace riddled::platform::wayland {
namespace {

namespace fs = std::filesystem;

// A 4 KiB file mapped into this process, as SDL maps a cursor's buffer.
class Mapping {
 public:
  explicit Mapping(const fs::path& file) {
    const posix::UniqueFd fd(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ftruncate(fd.Get(), 4096);
    memory_ = static_cast<char*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0));
    std::strcpy(memory_, "cursor");
  }
  ~Mapping() { munmap(memory_, 4096); }
  const char* Memory() const { return memory_; }

 private:
  char* memory_;
};

TEST(MappedFiles, RemovesOnlyTheNamesOfFilesMappedHere) {
  std::string pattern = (fs::temp_directory_path() / "riddled-maps.XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  // SDL's file, mapped here; another program's of the same pattern, not mapped here; a file
  // mapped here under another name; and one mapped here whose name was then given to another
  // file, which must stay.
  const Mapping ours(folder / "sdl-shared-AbC123");
  std::ofstream(folder / "sdl-shared-Other1") << "another program's";
  const Mapping otherName(folder / "pulse-shm-1");
  const Mapping replaced(folder / "sdl-shared-Moved1");
  fs::rename(folder / "sdl-shared-Other1", folder / "sdl-shared-Moved1");
  std::ofstream(folder / "sdl-shared-Other1") << "another program's";

  RemoveMappedFiles(folder, "sdl-shared-");

  EXPECT_FALSE(fs::exists(folder / "sdl-shared-AbC123"));
  EXPECT_TRUE(fs::exists(folder / "sdl-shared-Other1"));
  EXPECT_TRUE(fs::exists(folder / "pulse-shm-1"));
  EXPECT_TRUE(fs::exists(folder / "sdl-shared-Moved1"));
  // The buffer itself lives on without its name.
  EXPECT_STREQ(ours.Memory(), "cursor");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace riddled::platform::wayland
