// Copies and blends in each screen format give exactly the pixels SDL's blitters give, which are
// the pixels the window has always shown; a 30-bit target keeps all ten bits of every channel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/pixels/Blit.h"
#include "tests/support/NamedCase.h"

namespace riddled::platform::pixels {
namespace {

using test::PrintTo;

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

constexpr int kWidth = 64;
constexpr int kHeight = 16;

// Every alpha that matters to the arithmetic's rounding, over mixed colours.
std::vector<std::uint32_t> Overs() {
  std::vector<std::uint32_t> pixels;
  std::mt19937 random(7);
  const std::uint32_t alphas[] = {0, 1, 7, 8, 9, 127, 128, 129, 200, 247, 248, 254, 255};
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const std::uint32_t alpha = alphas[static_cast<std::size_t>(i) % std::size(alphas)];
    pixels.push_back(alpha << 24 | (random() & 0xffffff));
  }
  return pixels;
}

Surface Filled(Uint32 format, int bytes) {
  Surface surface(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, bytes * 8, format));
  std::mt19937 random(11);
  auto* data = static_cast<std::uint8_t*>(surface->pixels);
  for (int i = 0; i < surface->pitch * kHeight; ++i) {
    data[i] = static_cast<std::uint8_t>(random());
  }
  return surface;
}

PixelView ViewOf(const SDL_Surface& surface, PixelFormat format) {
  return {static_cast<std::uint8_t*>(surface.pixels), surface.w, surface.h, surface.pitch, format};
}

struct FormatCase {
  const char* name;
  Uint32 sdl;
  PixelFormat ours;
  int bytes;
};

// SDL's blitter is the reference where it is the one whose pixels the window always showed
// (SDL 2.26); later versions round their blends differently.
bool SdlIsTheReference() {
  SDL_version version;
  SDL_GetVersion(&version);
  return version.major == 2 && version.minor == 26;
}

class BlendLikeSdl : public ::testing::TestWithParam<FormatCase> {};

// Blended over the same target, at an offset that cuts the picture at two edges.
TEST_P(BlendLikeSdl, GivesSdlsPixelsAtEveryAlpha) {
  if (!SdlIsTheReference()) {
    GTEST_SKIP() << "the reference is SDL 2.26's blitter";
  }
  const FormatCase& param = GetParam();
  std::vector<std::uint32_t> over = Overs();
  Surface picture(SDL_CreateRGBSurfaceWithFormatFrom(over.data(), kWidth, kHeight, 32, kWidth * 4,
                                                     SDL_PIXELFORMAT_ARGB8888));
  SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
  Surface theirs = Filled(param.sdl, param.bytes);
  Surface ours = Filled(param.sdl, param.bytes);
  SDL_Rect place{5, -3, kWidth, kHeight};
  ASSERT_EQ(SDL_BlitSurface(picture.get(), nullptr, theirs.get(), &place), 0);
  BlendPixels({over.data(), kWidth, kHeight}, {0, 0, kWidth, kHeight}, ViewOf(*ours, param.ours), 5,
              -3);
  for (int y = 0; y < kHeight; ++y) {
    const auto* a = static_cast<const std::uint8_t*>(theirs->pixels) + y * theirs->pitch;
    const auto* b = static_cast<const std::uint8_t*>(ours->pixels) + y * ours->pitch;
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(0, std::memcmp(a + x * param.bytes, b + x * param.bytes,
                               static_cast<std::size_t>(param.bytes)))
          << "at (" << x << ", " << y << "), over " << std::hex
          << over[static_cast<std::size_t>((y + 3) * kWidth + x - 5)];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BlendLikeSdl,
    ::testing::Values(FormatCase{"Xrgb8888", SDL_PIXELFORMAT_RGB888, PixelFormat::Xrgb8888, 4},
                      FormatCase{"Rgb565", SDL_PIXELFORMAT_RGB565, PixelFormat::Rgb565, 2}),
    test::kCaseName);

// The screen's picture put into a 16-bit window as SDL converted it: each channel's low bits
// dropped; into its own format unchanged.
TEST(CopyLikeSdl, ConvertsXrgbInto565AndCopiesTheSameFormat) {
  Surface from = Filled(SDL_PIXELFORMAT_RGB888, 4);
  for (const FormatCase& target :
       {FormatCase{"565", SDL_PIXELFORMAT_RGB565, PixelFormat::Rgb565, 2},
        FormatCase{"8888", SDL_PIXELFORMAT_RGB888, PixelFormat::Xrgb8888, 4}}) {
    SCOPED_TRACE(target.name);
    Surface theirs = Filled(target.sdl, target.bytes);
    Surface ours = Filled(target.sdl, target.bytes);
    SDL_SetSurfaceBlendMode(from.get(), SDL_BLENDMODE_NONE);
    SDL_Rect source{3, 2, 40, 10};
    SDL_Rect place{30, 9, 40, 10};
    ASSERT_EQ(SDL_BlitSurface(from.get(), &source, theirs.get(), &place), 0);
    CopyPixels(ViewOf(*from, PixelFormat::Xrgb8888), {3, 2, 40, 10}, ViewOf(*ours, target.ours), 30,
               9);
    EXPECT_EQ(0, std::memcmp(theirs->pixels, ours->pixels,
                             static_cast<std::size_t>(theirs->pitch) * kHeight));
  }
}

// Clear pixels leave every bit of a 30-bit target as it was, opaque ones give each channel all
// ten bits with the unused top bits clear, and half alpha mixes in ten bits, rounded.
TEST(Blend2101010, KeepsTenBitsAChannel) {
  constexpr std::uint32_t kUnder = 0x2a5a5a5bu;
  struct Case {
    std::uint32_t argb;
    std::uint32_t drawn;
  };
  std::uint32_t halfWhite = 0;
  for (int shift : {20, 10, 0}) {
    halfWhite |= (1023u * 128 + (kUnder >> shift & 0x3ff) * 127 + 127) / 255 << shift;
  }
  for (const Case& c :
       {Case{0x00ffffffu, kUnder}, Case{0xffffffffu, 0x3fffffffu}, Case{0xff000000u, 0},
        // 0x80, 0x40 and 0x20 widened: 0x202, 0x101 and 0x80.
        Case{0xff804020u, 0x20240480u}, Case{0x80ffffffu, halfWhite}}) {
    std::uint32_t target = kUnder;
    const std::uint32_t over = c.argb;
    BlendPixels({&over, 1, 1}, {0, 0, 1, 1},
                {reinterpret_cast<std::uint8_t*>(&target), 1, 1, 4, PixelFormat::Xrgb2101010}, 0,
                0);
    EXPECT_EQ(target, c.drawn) << std::hex << c.argb;
  }
}

}  // namespace
}  // namespace riddled::platform::pixels
