// A picture of the SDL window, and the spare texture the window keeps for the next shot.
#include "platform/sdl/SdlPicture.h"

namespace riddled::platform::sdl {

void SpareTexture::Keep(TextureHandle texture, std::uint64_t serial) {
  texture_ = std::move(texture);
  serial_ = serial;
}

TextureHandle SpareTexture::Take(std::uint64_t& serial) {
  serial = serial_;
  serial_ = 0;
  return std::move(texture_);
}

}  // namespace riddled::platform::sdl
