// The limiter leaves a sound below full scale exactly as it is, and turns down a loud part only
// around itself, to full scale and no further.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/sdl/Limiter.h"

namespace riddled::platform::sdl {
namespace {

constexpr int kRate = 44100;

// A stereo tone of `amplitude` for `frames` frames onto the end of `into`.
void Tone(std::vector<float>& into, float amplitude, int frames) {
  for (int i = 0; i < frames; ++i) {
    const auto value =
        static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 440 * i / kRate));
    into.insert(into.end(), {value, -value});
  }
}

std::vector<float> Limited(const std::vector<float>& in, std::size_t piece) {
  Limiter limiter(2, kRate);
  std::vector<float> out;
  for (std::size_t at = 0; at < in.size(); at += piece) {
    limiter.Limit(std::span(in).subspan(at, std::min(piece, in.size() - at)), out);
  }
  limiter.Finish(out);
  return out;
}

TEST(Limiter, LeavesASoundBelowFullScaleExactlyAsItIs) {
  std::vector<float> in;
  Tone(in, 0.999f, kRate / 10);
  EXPECT_EQ(Limited(in, 2 * 1000), in);
}

TEST(Limiter, TurnsDownOnlyTheLoudPartAndOnlyToFullScale) {
  // Half a second quiet, a tenth loud at twice full scale, half a second quiet again.
  std::vector<float> in;
  Tone(in, 0.5f, kRate / 2);
  Tone(in, 2.0f, kRate / 10);
  Tone(in, 0.5f, kRate / 2);
  // In pieces of every size, as the decoder hands them over.
  for (const std::size_t piece : {std::size_t{2}, std::size_t{2 * 333}, in.size()}) {
    const std::vector<float> out = Limited(in, piece);
    ASSERT_EQ(out.size(), in.size());
    float peak = 0;
    for (const float sample : out) peak = std::max(peak, std::fabs(sample));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.95f) << "turned down further than full scale";
    // Before the lookahead of 1.5 ms, and after a release of well under 0.4 s, untouched.
    const std::size_t loudStart = 2 * (kRate / 2);
    const std::size_t loudEnd = loudStart + 2 * (kRate / 10);
    const std::size_t before = loudStart - 2 * 80;
    const std::size_t after = loudEnd + 2 * (kRate * 4 / 10);
    EXPECT_TRUE(
        std::equal(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(before), out.begin()));
    EXPECT_TRUE(std::equal(in.begin() + static_cast<std::ptrdiff_t>(after), in.end(),
                           out.begin() + static_cast<std::ptrdiff_t>(after)));
  }
}

}  // namespace
}  // namespace riddled::platform::sdl
