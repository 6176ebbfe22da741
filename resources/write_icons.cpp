// Writes the program's two pictures as hole.ico and gunsight.ico into a directory, and the
// program file's icon, program.ico, so that packaging (a Windows resource file, a desktop icon)
// can work from real files.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <vector>

#include "platform/EnlargeIcon.h"
#include "resources/Pictures.h"

namespace {

// The sizes Explorer shows a program file at, from its smallest list to its largest view.
constexpr int kProgramIconSizes[] = {16, 32, 48, 256};

// One .ico file holding each one-image .ico in turn: a directory of all their entries, then
// their images, each entry pointing at its own.
std::vector<std::uint8_t> JoinIcons(const std::vector<std::vector<std::uint8_t>>& icons) {
  constexpr std::size_t kDirectoryBytes = 6;
  constexpr std::size_t kEntryBytes = 16;
  std::vector<std::uint8_t> joined = {0, 0, 1, 0, static_cast<std::uint8_t>(icons.size()), 0};
  std::size_t offset = kDirectoryBytes + kEntryBytes * icons.size();
  for (const std::vector<std::uint8_t>& icon : icons) {
    const std::size_t size = icon.size() - kDirectoryBytes - kEntryBytes;
    joined.insert(joined.end(), icon.begin() + kDirectoryBytes,
                  icon.begin() + kDirectoryBytes + 8);
    for (const std::size_t value : {size, offset}) {
      for (int i = 0; i < 4; ++i) {
        joined.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      }
    }
    offset += size;
  }
  for (const std::vector<std::uint8_t>& icon : icons) {
    joined.insert(joined.end(), icon.begin() + kDirectoryBytes + kEntryBytes, icon.end());
  }
  return joined;
}

// The hole at every size of kProgramIconSizes, each pixel a copy of one of the 32×32 picture's,
// so that it stays two-coloured and sharp.
std::vector<std::uint8_t> ProgramIcon() {
  std::vector<std::vector<std::uint8_t>> sizes;
  for (const int size : kProgramIconSizes) {
    sizes.push_back(riddled::platform::EnlargeIcon(riddled::resources::HolePicture(), size, size));
  }
  return JoinIcons(sizes);
}

bool WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "riddled_write_icons: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: riddled_write_icons DIRECTORY\n";
    return EXIT_FAILURE;
  }
  const std::filesystem::path directory = argv[1];
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "riddled_write_icons: cannot create " << directory.string() << ": "
              << error.message() << "\n";
    return EXIT_FAILURE;
  }
  const bool written = WriteFile(directory / "hole.ico", riddled::resources::HolePicture()) &&
                       WriteFile(directory / "gunsight.ico", riddled::resources::GunSightPicture()) &&
                       WriteFile(directory / "program.ico", ProgramIcon());
  return written ? EXIT_SUCCESS : EXIT_FAILURE;
}
