// Writes program.ico, the program file's icon: the hole at each size Explorer shows it, for the
// Windows resource file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/formats/EnlargeIcon.h"
#include "resources/Pictures.h"

namespace {

// From Explorer's smallest list to its largest view.
constexpr int kSizes[] = {16, 32, 48, 256};

// One .ico file holding each one-image .ico in turn: a directory of all their entries, then
// their images, each entry pointing at its own.
std::vector<std::uint8_t> JoinIcons(const std::vector<std::vector<std::uint8_t>>& icons) {
  constexpr std::size_t kDirectoryBytes = 6;
  constexpr std::size_t kEntryBytes = 16;
  std::vector<std::uint8_t> joined = {0, 0, 1, 0, static_cast<std::uint8_t>(icons.size()), 0};
  std::size_t offset = kDirectoryBytes + kEntryBytes * icons.size();
  for (const std::vector<std::uint8_t>& icon : icons) {
    const std::size_t size = icon.size() - kDirectoryBytes - kEntryBytes;
    joined.insert(joined.end(), icon.begin() + kDirectoryBytes, icon.begin() + kDirectoryBytes + 8);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_program_icon FILE\n";
    return EXIT_FAILURE;
  }
  // Each size the 32×32 hole with every pixel a copy of one of its own, two-coloured and sharp.
  std::vector<std::vector<std::uint8_t>> sizes;
  for (const int size : kSizes) {
    sizes.push_back(
        riddled::platform::formats::EnlargeIcon(riddled::resources::HolePicture(), size, size));
  }
  const std::vector<std::uint8_t> icon = JoinIcons(sizes);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
  out.close();
  if (!out) {
    std::cerr << "write_program_icon: cannot write " << argv[1] << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
