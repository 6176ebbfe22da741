// How a sound's channels reach the device: kept in their own layout, put in the device's order,
// where the sound server mixes them; mixed down to stereo elsewhere, and for layouts the device
// lays out otherwise.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/ChannelMix.h"

namespace riddled::platform::sdl {
namespace {

using enum Speaker;

// One frame whose channel i holds i + 1, mixed.
std::vector<float> MixOfCounting(const ChannelMix& mix) {
  std::vector<float> frame;
  for (int channel = 0; channel < mix.InputChannels(); ++channel) {
    frame.push_back(static_cast<float>(channel + 1));
  }
  std::vector<float> out;
  mix.Mix(frame, 1, out);
  return out;
}

TEST(ChannelMix, KeepsASurroundLayoutWhereTheDeviceTakesItInTheDevicesOrder) {
  struct Case {
    const char* name;
    std::vector<Speaker> layout;
    std::vector<float> out;  // which of the sound's channels (counted from 1) each output carries
  };
  const Case cases[] = {
      {"5.1 in SDL's order", StandardLayout(6), {1, 2, 3, 4, 5, 6}},
      {"5.1 with side channels",
       {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kSideLeft, kSideRight},
       {1, 2, 3, 4, 5, 6}},
      {"5.1 in another order",
       {kFrontLeft, kFrontCentre, kFrontRight, kBackLeft, kBackRight, kLowFrequency},
       {1, 3, 2, 6, 4, 5}},
      {"7.1 with front-of-centre channels", MaskOrderLayout(8), {1, 2, 3, 4, 5, 6, 7, 8}},
      {"3.1", {kFrontCentre, kFrontLeft, kFrontRight, kLowFrequency}, {2, 3, 1, 4}},
  };
  for (const Case& c : cases) {
    const ChannelMix mix(c.layout, 2, true);
    EXPECT_EQ(mix.OutputChannels(), static_cast<int>(c.layout.size())) << c.name;
    EXPECT_EQ(MixOfCounting(mix), c.out) << c.name;
  }
}

TEST(ChannelMix, MixesDownToStereoWithTheStandardCoefficients) {
  constexpr float k = 0.70710678f;
  struct Case {
    const char* name;
    std::vector<Speaker> layout;
    bool deviceTakesLayouts;
    float left;
    float right;
  };
  const Case cases[] = {
      // FL FR FC LFE BL BR: 1 + 3k + 5k, 2 + 3k + 6k.
      {"5.1 on a device that does not mix", StandardLayout(6), false, 1 + 3 * k + 5 * k,
       2 + 3 * k + 6 * k},
      // ... SL SR as well: + 7k, + 8k.
      {"7.1", StandardLayout(8), false, 1 + 3 * k + 5 * k + 7 * k, 2 + 3 * k + 6 * k + 8 * k},
      // A layout SDL has no name for goes to stereo even where the server mixes.
      {"front left, right and centre, back centre",
       {kFrontLeft, kFrontRight, kFrontCentre, kBackCentre},
       true,
       1 + 3 * k + 4 * 0.5f,
       2 + 3 * k + 4 * 0.5f},
      // Layouts the device lays out otherwise: its 7.1 has no side channels, its four channels
      // no back ones.
      {"7.1 where the device mixes", StandardLayout(8), true, 1 + 3 * k + 5 * k + 7 * k,
       2 + 3 * k + 6 * k + 8 * k},
      {"quad where the device mixes", StandardLayout(4), true, 1 + 3 * k, 2 + 4 * k},
      {"stereo", StandardLayout(2), true, 1, 2},
  };
  for (const Case& c : cases) {
    const ChannelMix mix(c.layout, 2, c.deviceTakesLayouts);
    ASSERT_EQ(mix.OutputChannels(), 2) << c.name;
    const std::vector<float> out = MixOfCounting(mix);
    EXPECT_FLOAT_EQ(out[0], c.left) << c.name;
    EXPECT_FLOAT_EQ(out[1], c.right) << c.name;
  }
}

TEST(ChannelMix, PlaysMonoOnEveryChannelAndSilencesWhatIsNoNumber) {
  const ChannelMix mono(StandardLayout(1), 2, false);
  std::vector<float> out;
  mono.Mix(std::vector<float>{0.5f, std::numeric_limits<float>::quiet_NaN()}, 2, out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0, 0}));
}

}  // namespace
}  // namespace riddled::platform::sdl
