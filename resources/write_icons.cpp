// Writes the program's two pictures as hole.ico and gunsight.ico into a directory, so that
// packaging (a Windows resource file, a desktop icon) can work from real files.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>

#include "resources/Pictures.h"

namespace {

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
                       WriteFile(directory / "gunsight.ico", riddled::resources::GunSightPicture());
  return written ? EXIT_SUCCESS : EXIT_FAILURE;
}
