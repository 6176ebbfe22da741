// The channel mix: a matrix of weights, one row for each of the device's channels.
#include "platform/sdl/ChannelMix.h"

#include <algorithm>
#include <cmath>

namespace riddled::platform::sdl {

namespace {

// −3 dB: a channel heard from between two speakers, or from beside and behind them.
constexpr float kSideways = 0.70710678f;

struct StereoWeights {
  float left;
  float right;
};

// Where each place is heard in a stereo mix down. Centre channels reach both sides at −3 dB,
// surround ones their own side at −3 dB, the back centre both sides at −6 dB; the low-frequency
// channel is left out, as the standard mix down leaves it.
StereoWeights InStereo(Speaker speaker) {
  switch (speaker) {
    case Speaker::kFrontLeft:
    case Speaker::kFrontLeftOfCentre:
    case Speaker::kTopFrontLeft:
      return {1, 0};
    case Speaker::kFrontRight:
    case Speaker::kFrontRightOfCentre:
    case Speaker::kTopFrontRight:
      return {0, 1};
    case Speaker::kFrontCentre:
    case Speaker::kTopCentre:
    case Speaker::kTopFrontCentre:
    case Speaker::kUnknown:
      return {kSideways, kSideways};
    case Speaker::kBackLeft:
    case Speaker::kSideLeft:
    case Speaker::kTopBackLeft:
      return {kSideways, 0};
    case Speaker::kBackRight:
    case Speaker::kSideRight:
    case Speaker::kTopBackRight:
      return {0, kSideways};
    case Speaker::kBackCentre:
    case Speaker::kTopBackCentre:
      return {0.5f, 0.5f};
    case Speaker::kLowFrequency:
      return {0, 0};
  }
  return {0, 0};
}

// The same places, in any order, for a 5.1 sound whose surround channels are called side or
// back ones: the device's layout names one of the two.
bool SamePlaces(std::vector<Speaker> a, std::vector<Speaker> b) {
  auto sideAsBack = [](Speaker& speaker) {
    if (speaker == Speaker::kSideLeft) speaker = Speaker::kBackLeft;
    if (speaker == Speaker::kSideRight) speaker = Speaker::kBackRight;
  };
  if (a.size() == 6) {
    std::for_each(a.begin(), a.end(), sideAsBack);
    std::for_each(b.begin(), b.end(), sideAsBack);
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b && std::adjacent_find(a.begin(), a.end()) == a.end();
}

}  // namespace

std::vector<Speaker> StandardLayout(int channels) {
  using enum Speaker;
  switch (channels) {
    case 1:
      return {kFrontCentre};
    case 2:
      return {kFrontLeft, kFrontRight};
    case 3:
      return {kFrontLeft, kFrontRight, kLowFrequency};
    case 4:
      return {kFrontLeft, kFrontRight, kBackLeft, kBackRight};
    case 5:
      return {kFrontLeft, kFrontRight, kLowFrequency, kBackLeft, kBackRight};
    case 6:
      return {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight};
    case 7:
      return {kFrontLeft,  kFrontRight, kFrontCentre, kLowFrequency,
              kBackCentre, kSideLeft,   kSideRight};
    case 8:
      return {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency,
              kBackLeft,  kBackRight,  kSideLeft,    kSideRight};
    default:
      return std::vector<Speaker>(static_cast<std::size_t>(std::max(channels, 0)), kUnknown);
  }
}

std::vector<Speaker> MaskOrderLayout(int channels) {
  std::vector<Speaker> layout;
  for (int place = 0; place < channels; ++place) {
    layout.push_back(place < static_cast<int>(Speaker::kUnknown) ? static_cast<Speaker>(place)
                                                                 : Speaker::kUnknown);
  }
  return layout;
}

ChannelMix::ChannelMix(const std::vector<Speaker>& layout, int deviceChannels,
                       bool deviceTakesLayouts)
    : inputs_(static_cast<int>(layout.size())) {
  auto weight = [&](int output, int input) -> float& {
    return weights_[static_cast<std::size_t>(output * inputs_ + input)];
  };
  const std::vector<Speaker> standard = MaskOrderLayout(inputs_);
  if (inputs_ > 2 && deviceTakesLayouts && SamePlaces(layout, standard)) {
    outputs_ = inputs_;
    weights_.assign(static_cast<std::size_t>(outputs_ * inputs_), 0);
    for (int output = 0; output < outputs_; ++output) {
      const auto place = std::find(layout.begin(), layout.end(), standard[output]);
      // A side channel standing for SDL's back one, in a 5.1 sound.
      const auto input = place != layout.end() ? place
                                               : std::find(layout.begin(), layout.end(),
                                                           standard[output] == Speaker::kBackLeft
                                                               ? Speaker::kSideLeft
                                                               : Speaker::kSideRight);
      weight(output, static_cast<int>(input - layout.begin())) = 1;
    }
    return;
  }
  outputs_ = std::max(deviceChannels, 1);
  weights_.assign(static_cast<std::size_t>(outputs_ * inputs_), 0);
  if (inputs_ == 1) {
    for (int output = 0; output < outputs_; ++output) {
      weight(output, 0) = 1;
    }
    return;
  }
  // Stereo first: the sound itself when it is stereo, else its mix down.
  std::vector<StereoWeights> stereo(static_cast<std::size_t>(inputs_));
  for (int input = 0; input < inputs_; ++input) {
    stereo[static_cast<std::size_t>(input)] =
        inputs_ == 2 ? StereoWeights{input == 0 ? 1.0f : 0.0f, input == 1 ? 1.0f : 0.0f}
                     : InStereo(layout[static_cast<std::size_t>(input)]);
  }
  for (int input = 0; input < inputs_; ++input) {
    const StereoWeights& both = stereo[static_cast<std::size_t>(input)];
    if (outputs_ == 1) {
      weight(0, input) = (both.left + both.right) / 2;
    } else {
      // A device of more channels than two hears the stereo on its front pair.
      weight(0, input) = both.left;
      weight(1, input) = both.right;
    }
  }
}

void ChannelMix::Mix(std::span<const float> in, std::size_t frames, std::vector<float>& out) const {
  const auto inputs = static_cast<std::size_t>(inputs_);
  const auto outputs = static_cast<std::size_t>(outputs_);
  const std::size_t start = out.size();
  out.resize(start + frames * outputs);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const float* samples = in.data() + frame * inputs;
    float* mixed = out.data() + start + frame * outputs;
    for (std::size_t output = 0; output < outputs; ++output) {
      const float* row = weights_.data() + output * inputs;
      float sum = 0;
      for (std::size_t input = 0; input < inputs; ++input) {
        if (row[input] != 0 && std::isfinite(samples[input])) {
          sum += row[input] * samples[input];
        }
      }
      mixed[output] = sum;
    }
  }
}

}  // namespace riddled::platform::sdl
