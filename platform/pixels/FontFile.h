// A font file mapped into memory, so that FreeType reads it without a system call per glyph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace riddled::platform::pixels {

class FontFile {
 public:
  // Throws PlatformError when the file cannot be opened or mapped.
  explicit FontFile(const std::string& path);
  ~FontFile();
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace riddled::platform::pixels
