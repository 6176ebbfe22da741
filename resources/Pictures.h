// The program's two pictures, the bullet hole and the gun-sight pointer, as .ico files.
#pragma once

#include <cstdint>
#include <span>

namespace riddled::resources {

// Each is a complete 326-byte 32×32 two-colour Windows .ico file that lives for the whole run
// of the program. Both pictures are centred on pixel (16, 16): the gun sight's hot spot and
// the middle of the hole.
std::span<const std::uint8_t> HolePicture();
std::span<const std::uint8_t> GunSightPicture();

}  // namespace riddled::resources
