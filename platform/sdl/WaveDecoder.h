// Decoding a wave file into the sound device's own format, a piece at a time, so that the work
// can stop between any two pieces: libsndfile decodes each piece of the file, the channels are
// mixed for the device and limited where the mix would go beyond full scale, and SDL_ConvertAudio
// converts the sound block by block to the device's rate.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/formats/WaveHeader.h"
#include "platform/sdl/ChannelMix.h"
#include "platform/sdl/DeviceFormat.h"
#include "platform/sdl/Limiter.h"
#include "platform/sdl/WaveReader.h"

namespace riddled::platform::sdl {

class WaveDecoder {
 public:
  // A longer sound plays its first minute.
  static constexpr int kLongestSeconds = 60;

  // Opens the file, reads its header and decodes its first piece, for a device of `device`'s rate
  // and channels which, where `deviceTakesLayouts`, plays a surround sound on its own channels
  // (ChannelMix). Throws PlatformError naming the file and saying why it cannot be played.
  WaveDecoder(const std::filesystem::path& file, DeviceFormat device, bool deviceTakesLayouts);
  ~WaveDecoder();
  WaveDecoder(const WaveDecoder&) = delete;
  WaveDecoder& operator=(const WaveDecoder&) = delete;

  // Does the next piece of work, a millisecond or so; false once the whole sound is done.
  bool Step();

  // The whole sound in the device's format; once Step has returned false.
  Samples TakeSamples() { return std::move(out_); }

 private:
  // Reads, mixes and limits the next piece of the file onto what waits to be converted, or, for a
  // sound already in the device's format, onto the samples; false at the end of the sound.
  bool DecodePiece();
  void SetUpConversion();
  // Converts `frames` frames from the start of what is waiting (after the context before them).
  void ConvertBlock(std::size_t frames, bool last);

  std::string name_;
  WaveReader reader_;
  DeviceFormat device_;
  ChannelMix mix_;
  Limiter limiter_;
  std::size_t channels_ = 0;  // the device's for this sound

  // How many frames the sound may still have, and how many it has had.
  std::uint64_t framesLeft_ = 0;
  std::uint64_t framesTaken_ = 0;
  bool ended_ = false;
  bool done_ = false;
  // A 16-bit sound at the device's rate, mono or as many channels as the device, is played as
  // it is: it should leave the program exactly as it was made.
  bool exact_ = false;
  std::vector<float> read_;
  std::vector<float> mixed_;

  // Converting, when the sound is not played as it is. Blocks start on frames that fall on the
  // device's time grid too (every `grid_` frames, which become `gridOut_` frames for the device),
  // and carry `context_` frames of the sound on either side, so that each block converts exactly
  // as the whole sound would.
  SDL_AudioCVT cvt_{};
  std::size_t grid_ = 1;
  std::size_t gridOut_ = 1;
  std::size_t context_ = 0;
  std::size_t block_ = 0;
  // The mixed frames waiting to be converted, after the context before them.
  std::vector<float> waiting_;

  Samples out_;
};

}  // namespace riddled::platform::sdl
