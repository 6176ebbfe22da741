// Decoding a wave file into the sound device's own format, a piece at a time, so that the work
// can stop between any two pieces: SDL decodes each piece of the file, and SDL_ConvertAudio
// converts the sound block by block.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/formats/WaveHeader.h"
#include "platform/sdl/DeviceFormat.h"
#include "platform/sdl/SoundFile.h"

namespace riddled::platform::sdl {

class WaveDecoder {
 public:
  // A longer sound plays its first minute.
  static constexpr int kLongestSeconds = 60;

  // Opens the file, reads its header and decodes its first piece. Throws PlatformError naming the
  // file and saying why it cannot be played.
  WaveDecoder(const std::filesystem::path& file, DeviceFormat device);
  ~WaveDecoder();
  WaveDecoder(const WaveDecoder&) = delete;
  WaveDecoder& operator=(const WaveDecoder&) = delete;

  // Does the next piece of work, a millisecond or so; false once the whole sound is done.
  bool Step();

  // The whole sound in the device's format; once Step has returned false.
  Samples TakeSamples() { return std::move(out_); }

 private:
  // Reads and decodes the next piece of the file into decoded_; false at the end of the sound.
  bool DecodePiece();
  // Takes the decoded piece's frames, as many as the sound may still have.
  void TakePiece();
  void SetUpConversion();
  // Converts `frames` frames from the start of what is waiting (after the context before them).
  void ConvertBlock(std::size_t frames, bool last);

  std::string name_;
  SoundFile file_;
  WaveHeader header_;
  DeviceFormat device_;

  // How far into the data chunk the pieces have read, and how many frames the sound may still
  // have; a decoded piece, in SDL's decoded format.
  std::uint64_t dataRead_ = 0;
  std::uint64_t framesLeft_ = 0;
  std::uint64_t framesTaken_ = 0;
  std::size_t pieceBytes_ = 0;
  std::vector<Uint8> decoded_;
  SDL_AudioSpec spec_{};
  std::size_t frameBytes_ = 0;
  bool ended_ = false;
  bool done_ = false;

  // Converting, when the sound is not already in the device's format and rate. Blocks start on
  // frames that fall on the device's time grid too (every `grid_` frames, which become
  // `gridOut_` frames for the device), and carry `context_` frames of the sound on either side,
  // so that each block converts exactly as the whole sound would.
  bool converting_ = false;
  SDL_AudioCVT cvt_{};
  std::size_t grid_ = 1;
  std::size_t gridOut_ = 1;
  std::size_t context_ = 0;
  std::size_t block_ = 0;
  // The frames waiting to be converted, after the context before them.
  std::vector<Uint8> waiting_;

  Samples out_;
};

}  // namespace riddled::platform::sdl
