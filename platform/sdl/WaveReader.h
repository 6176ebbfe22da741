// A wave file read through libsndfile: RIFF, RF64 and Wave64 files of every encoding the library
// decodes, opened only as a regular file and read through that file alone, with the format's
// claims checked and every refusal said in the program's own words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sdl/ChannelMix.h"
#include "platform/sdl/SoundFile.h"

struct sf_private_tag;

namespace riddled::platform::sdl {

class WaveReader {
 public:
  // Opens the file and reads its header. Throws PlatformError naming the file and saying why it
  // cannot be played.
  explicit WaveReader(const std::filesystem::path& file);
  ~WaveReader();
  WaveReader(const WaveReader&) = delete;
  WaveReader& operator=(const WaveReader&) = delete;

  int Rate() const { return rate_; }
  int Channels() const { return static_cast<int>(layout_.size()); }
  // Where each channel is meant to be heard, as the file says or, where it says nothing, SDL's
  // layout for as many channels.
  const std::vector<Speaker>& Layout() const { return layout_; }
  // How many frames the sound has: no more than the file's bytes hold, and where a fact chunk ends
  // a compressed sound before its last block does, no more than that says.
  std::uint64_t Frames() const { return frames_; }
  // Whether the samples are 16-bit PCM, which ReadSamples gives exactly as they are.
  bool Pcm16() const { return pcm16_; }

  // Read the next frames, as many as fit in `into` or as are left; return how many. Floating
  // point runs from -1 to 1 at full scale (a floating-point file's own samples may go beyond).
  // A file whose first frames do not decode throws PlatformError; later, a frame that does not
  // decode ends the sound there, as the end of a file cut short.
  std::size_t ReadFloat(std::span<float> into);
  std::size_t ReadSamples(std::span<std::int16_t> into);

 private:
  friend struct WaveReaderIo;

  // The frames a read gave, counted; throws when the very first read gives none.
  std::size_t Counted(std::int64_t frames);

  std::string name_;
  SoundFile file_;
  std::uint64_t position_ = 0;
  struct Closer {
    void operator()(sf_private_tag* sndfile) const;
  };
  std::unique_ptr<sf_private_tag, Closer> sndfile_;
  std::uint64_t framesRead_ = 0;
  int rate_ = 0;
  std::vector<Speaker> layout_;
  std::uint64_t frames_ = 0;
  bool pcm16_ = false;
};

}  // namespace riddled::platform::sdl
