// The gun sight that replaces the mouse pointer.
#include "resources/IconEncoder.h"
#include "resources/Pictures.h"

namespace riddled::resources {

namespace {

// An outer and an inner ring with a pair of short lines on each side, all drawn in black with
// a white outline so the sight shows on light and dark screens alike. The picture is mirror
// symmetric about row 16 and column 16 (row 0 and column 0 stay empty for that), and the
// middle is open so the pointer never hides what is being aimed at.
// clang-format off
constexpr IconArt kGunSightArt = {
    "................................",
    "................................",
    ".............ooooooo............",
    "...........oo#######oo..........",
    ".........oo###ooooo###oo........",
    "........o##oooo#o#oooo##o.......",
    ".......o#oo...o#o#o...oo#o......",
    "......o#o.....o#o#o.....o#o.....",
    ".....o#o......o#o#o......o#o....",
    "....o#o........o.o........o#o...",
    "....o#o.......ooooo.......o#o...",
    "...o#o......oo#####oo......o#o..",
    "...o#o.....o##ooooo##o.....o#o..",
    "..o##o.....o#o.....o#o.....o##o.",
    "..o#ooooo.o#o.......o#o.ooooo#o.",
    "..o#o####oo#o.......o#oo####o#o.",
    "..o#ooooo.o#o.......o#o.ooooo#o.",
    "..o#o####oo#o.......o#oo####o#o.",
    "..o#ooooo.o#o.......o#o.ooooo#o.",
    "..o##o.....o#o.....o#o.....o##o.",
    "...o#o.....o##ooooo##o.....o#o..",
    "...o#o......oo#####oo......o#o..",
    "....o#o.......ooooo.......o#o...",
    "....o#o........o.o........o#o...",
    ".....o#o......o#o#o......o#o....",
    "......o#o.....o#o#o.....o#o.....",
    ".......o#oo...o#o#o...oo#o......",
    "........o##oooo#o#oooo##o.......",
    ".........oo###ooooo###oo........",
    "...........oo#######oo..........",
    ".............ooooooo............",
    "................................",
};
// clang-format on

constexpr IconFile kGunSightIcon = EncodeIcon(kGunSightArt);

}  // namespace

std::span<const std::uint8_t> GunSightPicture() { return kGunSightIcon; }

}  // namespace riddled::resources
