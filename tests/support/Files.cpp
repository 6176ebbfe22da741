// Whole files read and written at once.
#include "tests/support/Files.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace riddled::test {

// Moves whole files between disk and memory in binary mode, so that bytes and line ends stay as
// they are. ReadBytes and WriteBytes throw when the file cannot be opened, while ReadText treats
// that as an empty text.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + file.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // When the file did not open, this inserts nothing and only marks `text` as failed; str() still
  // returns the empty string.
  text << in.rdbuf();
  return text.str();
}

}  // namespace riddled::test
