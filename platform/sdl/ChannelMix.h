// How a sound's channels become the device's: passed on as they are where the sound server mixes
// them itself, or else mixed down to stereo with the standard surround coefficients.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace riddled::platform::sdl {

// Where a channel of a sound is meant to be heard, in the order of WAVEFORMATEXTENSIBLE's
// channel mask; `kUnknown` for a channel that names no place.
enum class Speaker {
  kFrontLeft,
  kFrontRight,
  kFrontCentre,
  kLowFrequency,
  kBackLeft,
  kBackRight,
  kFrontLeftOfCentre,
  kFrontRightOfCentre,
  kBackCentre,
  kSideLeft,
  kSideRight,
  kTopCentre,
  kTopFrontLeft,
  kTopFrontCentre,
  kTopFrontRight,
  kTopBackLeft,
  kTopBackCentre,
  kTopBackRight,
  kUnknown,
};

// The layout SDL documents for `channels` channels, which a file that names no places for its
// channels is taken to have.
std::vector<Speaker> StandardLayout(int channels);
// The layout SDL's PulseAudio driver gives a stream of `channels` channels: the first places of
// WAVEFORMATEXTENSIBLE's channel mask (5.1 as it should be; 4 channels front and centre, 7.1 with
// front-of-centre pair instead of side channels).
std::vector<Speaker> MaskOrderLayout(int channels);

class ChannelMix {
 public:
  // For a sound of `layout` on a device of `deviceChannels`. Where `deviceTakesLayouts` (a sound
  // server that mixes for its own speakers, in MaskOrderLayout), a surround sound with the places
  // of that layout keeps its channels, put in its order; any other sound of more than two
  // channels is mixed down to
  // stereo (ITU-R BS.775: left = front left + 0.707 × centre + 0.707 × surround left, and the
  // mirror; the low-frequency channel left out), so that the front channels keep their loudness.
  // A mono sound plays on every channel.
  ChannelMix(const std::vector<Speaker>& layout, int deviceChannels, bool deviceTakesLayouts);

  int InputChannels() const { return inputs_; }
  int OutputChannels() const { return outputs_; }

  // Mixes `frames` frames of `in` onto the end of `out`. A sample that is no number becomes
  // silence.
  void Mix(std::span<const float> in, std::size_t frames, std::vector<float>& out) const;

 private:
  int inputs_ = 0;
  int outputs_ = 0;
  // outputs_ rows of inputs_ weights.
  std::vector<float> weights_;
};

}  // namespace riddled::platform::sdl
