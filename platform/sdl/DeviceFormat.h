// What the sound device plays: its rate and channels, and a sound decoded for it.
#pragma once

#include <cstdint>
#include <vector>

namespace riddled::platform::sdl {

// The device's sample rate and channels; its samples are signed 16-bit, in the machine's order.
struct DeviceFormat {
  int frequency = 44100;
  int channels = 2;
  bool operator==(const DeviceFormat&) const = default;
};

// A whole sound at the device's rate, its channels interleaved: as many as the device has, or a
// surround sound's own where the device takes them and mixes them itself.
struct Samples {
  int channels = 2;
  std::vector<std::int16_t> data;
};

}  // namespace riddled::platform::sdl
