// The bullet hole the program leaves wherever a shot lands.
#include "resources/IconEncoder.h"
#include "resources/Pictures.h"

namespace riddled::resources {

namespace {

// A ragged black hole about thirteen pixels across with thin cracks running out to the edges,
// some of them forking. The white pixels are glints where the torn rim catches the light,
// mostly on the upper left. Everything else is transparent so the frozen screen shows around
// the hole.
// clang-format off
constexpr IconArt kHoleArt = {
    "................................",
    ".............#.............#....",
    "....#........#..#.........#.....",
    ".....#........#.#....#...#......",
    "......#.......##......#.#.......",
    ".......#......#.......##........",
    "........#.....#.......#.........",
    "........#......#...#.#..........",
    ".........#.....#...#.#..........",
    "..........#....#...##...........",
    ".....#.....#..###.#.............",
    ".#...#......#o#####...........#.",
    "..##..#....#o#######.#......##..",
    "....###...#o##########...###....",
    ".......##..##############.......",
    ".........##############.........",
    "..........#############.........",
    "..........################......",
    "........##.############...###...",
    ".....###..###########o.....#.##.",
    "..###.......##########.....#....",
    ".#...........###.#####......#...",
    "...........##.##..#...#.........",
    "..........#.....#.....#...##....",
    ".........#......#......###......",
    ".........#.....#........#.......",
    "........##.....#........#.......",
    ".......#..#....#.........#......",
    "......#...#....#..........#.....",
    ".....#....#...#...........#.....",
    "....#.........#.................",
    "................................",
};
// clang-format on

constexpr IconFile kHoleIcon = EncodeIcon(kHoleArt);

}  // namespace

std::span<const std::uint8_t> HolePicture() { return kHoleIcon; }

}  // namespace riddled::resources
