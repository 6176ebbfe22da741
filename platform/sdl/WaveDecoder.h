// Decoding a wave file into the sound device's own format, a piece at a time, so that the work
// can stop between any two pieces: SDL decodes each piece, and its audio stream converts it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/WaveHeader.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SoundFile.h"

namespace riddled::platform::sdl {

// The device's sample rate and channels; its samples are signed 16-bit, in the machine's order.
struct DeviceFormat {
  int frequency = 44100;
  int channels = 2;
  bool operator==(const DeviceFormat&) const = default;
};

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

  // Decodes and converts the next few milliseconds' work; false once the whole sound is done.
  bool Step();

  // The whole sound in the device's format; once Step has returned false.
  std::vector<std::int16_t> TakeSamples() { return std::move(out_); }

 private:
  struct WavDeleter {
    void operator()(Uint8* samples) const { SDL_FreeWAV(samples); }
  };

  bool LoadPiece();
  void Convert(const Uint8* frames, std::size_t count);
  void TakeFromStream();
  bool StartPadding();
  bool Pad();

  std::string name_;
  SoundFile file_;
  WaveHeader header_;
  DeviceFormat device_;

  // How far into the data chunk the pieces have read, and how many frames are still wanted.
  std::uint64_t dataRead_ = 0;
  std::uint64_t framesLeft_ = 0;
  std::uint64_t framesTaken_ = 0;
  std::size_t pieceBytes_ = 0;

  // The decoded piece that is being converted, in SDL's decoded format.
  std::unique_ptr<Uint8, WavDeleter> piece_;
  std::size_t pieceSize_ = 0;
  std::size_t piecePosition_ = 0;
  SDL_AudioSpec decoded_{};
  std::size_t frameBytes_ = 0;
  std::size_t sliceFrames_ = 0;

  // Null when the decoded samples are already in the device's format and rate.
  AudioStreamHandle stream_;
  // Once the sound is in the stream: the silence that pushes its end out, and its exact length.
  std::vector<Uint8> silence_;
  std::size_t silenceFrames_ = 0;
  std::size_t paddingRounds_ = 0;
  std::size_t wanted_ = 0;

  std::vector<std::int16_t> out_;
};

}  // namespace riddled::platform::sdl
