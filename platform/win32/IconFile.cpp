// Reading an .ico file's directory: ICONDIR (6 bytes), then one ICONDIRENTRY (16 bytes) an image.
#include "platform/win32/IconFile.h"

#include "platform/PlatformError.h"

namespace riddled::platform::win32 {

namespace {

// Checks the header of an icon file and returns a view of its first image with its size in pixels.
// All numbers go through one little-endian reader, which does no bounds check, so the length test
// must come first.
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kBitmapHeaderBytes = 40;

std::uint32_t Read(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The lowest byte comes first: 0x28 then 0x01 gives 0x28 + 0x100 = 296.
    value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  }
  return value;
}

[[noreturn]] void Refuse(const char* why) { throw PlatformError("failed to decode an icon", why); }

}  // namespace

IconImage FindIconImage(std::span<const std::uint8_t> ico) {
  if (ico.size() < kDirectoryBytes + kEntryBytes) {
    Refuse("too short for an icon file");
  }
  if (Read(ico, 0, 2) != 0 || Read(ico, 2, 2) != 1) {
    Refuse("not an icon file");
  }
  if (Read(ico, 4, 2) == 0) {
    Refuse("the icon file holds no image");
  }
  const std::uint32_t size = Read(ico, kDirectoryBytes + 8, 4);
  const std::uint32_t offset = Read(ico, kDirectoryBytes + 12, 4);
  // The offset is tested first so that the subtraction cannot wrap; adding offset and size could
  // overflow 32 bits and pass.
  if (offset > ico.size() || size > ico.size() - offset || size < kBitmapHeaderBytes) {
    Refuse("the image lies outside the icon file");
  }
  // A stored width or height of 0 means 256.
  const int width = ico[kDirectoryBytes] == 0 ? 256 : ico[kDirectoryBytes];
  const int height = ico[kDirectoryBytes + 1] == 0 ? 256 : ico[kDirectoryBytes + 1];
  // The span points into the caller's bytes, which must outlive the result.
  return {ico.subspan(offset, size), width, height};
}

}  // namespace riddled::platform::win32
