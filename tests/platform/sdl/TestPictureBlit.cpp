// Our pictures drawn into a 30-bit surface: clear pixels leave every bit of the target as it
// was, opaque ones give each channel all ten bits, and the picture is clipped as SDL clips.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/PictureBlit.h"
#include "platform/sdl/SdlHandles.h"
#include "tests/support/NamedCase.h"

namespace riddled::platform::sdl {
namespace {

using test::PrintTo;

constexpr int kSide = 4;
// Every bit of every channel in use, the low two included, and the unused top bits clear.
constexpr std::uint32_t kUnder = 0x2a5a5a5bu;

// White at alpha 128 over kUnder, blended in ten bits and rounded.
constexpr std::uint32_t HalfWhiteOverUnder() {
  std::uint32_t pixel = 0;
  for (int shift : {20, 10, 0}) {
    const std::uint32_t under = kUnder >> shift & 0x3ff;
    pixel |= (1023u * 128 + under * 127 + 127) / 255 << shift;
  }
  return pixel;
}

SurfaceHandle Surface(Uint32 format, std::uint32_t fill) {
  SurfaceHandle surface(SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, format));
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 y * surface->pitch);
    for (int x = 0; x < kSide; ++x) row[x] = fill;
  }
  return surface;
}

std::uint32_t At(const SDL_Surface& surface, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface.pixels) +
                                                y * surface.pitch)[x];
}

struct BlitCase {
  const char* name;
  std::uint32_t argb;   // every pixel of the picture
  SDL_Rect place;       // where its 2x2 part goes in the 4x4 target
  std::uint32_t drawn;  // what the target holds where it lands
};

class PictureBlit : public ::testing::TestWithParam<BlitCase> {};

TEST_P(PictureBlit, DrawsTenBitsAChannelAndLeavesTheRestAlone) {
  const BlitCase& param = GetParam();
  SurfaceHandle picture = Surface(SDL_PIXELFORMAT_ARGB8888, param.argb);
  SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
  SurfaceHandle target = Surface(SDL_PIXELFORMAT_ARGB2101010, kUnder);
  BlitPicture(picture.get(), {1, 1, 2, 2}, target.get(), param.place);
  const SDL_Rect target4{0, 0, kSide, kSide};
  SDL_Rect landed{};
  SDL_Rect place = param.place;
  place.w = 2;
  place.h = 2;
  SDL_IntersectRect(&place, &target4, &landed);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const SDL_Point point{x, y};
      const std::uint32_t expected = SDL_PointInRect(&point, &landed) ? param.drawn : kUnder;
      EXPECT_EQ(At(*target, x, y), expected) << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, PictureBlit,
    ::testing::Values(BlitCase{"Clear", 0x00ff00ffu, {1, 1, 0, 0}, kUnder},
                      BlitCase{"White", 0xffffffffu, {1, 1, 0, 0}, 0x3fffffffu},
                      BlitCase{"Black", 0xff000000u, {0, 0, 0, 0}, 0},
                      BlitCase{"CreditBlue", 0xff0000ffu, {2, 0, 0, 0}, 0x3ffu},
                      // 0x80 widens to 0x202: the top bits repeated below.
                      BlitCase{
                          "Grey", 0xff808080u, {1, 2, 0, 0}, 0x202u << 20 | 0x202u << 10 | 0x202u},
                      BlitCase{"HalfWhite", 0x80ffffffu, {1, 1, 0, 0}, HalfWhiteOverUnder()},
                      // Cut at the target's edges, on either side.
                      BlitCase{"OverTheRightEdge", 0xffffffffu, {3, 3, 0, 0}, 0x3fffffffu},
                      BlitCase{"OverTheLeftEdge", 0xffffffffu, {-1, -1, 0, 0}, 0x3fffffffu}),
    test::kCaseName);

}  // namespace
}  // namespace riddled::platform::sdl
