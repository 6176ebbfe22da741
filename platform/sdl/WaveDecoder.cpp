// Decoding a wave file with SDL_LoadWAV_RW, piece by piece, and converting it with SDL's stream.
#include "platform/sdl/WaveDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/PlatformError.h"

namespace riddled::platform::sdl {

namespace {

// About 64 KiB of the file at a time: a piece is read and decoded in well under a millisecond.
constexpr std::size_t kPieceBytes = 64 * 1024;
// Each conversion step makes no more than this many frames for the device, about 0.4 s.
constexpr std::size_t kSliceOutputFrames = 16 * 1024;
// The exact copy is cheap; it still goes in bounded steps.
constexpr std::size_t kCopySliceFrames = 64 * 1024;

}  // namespace

WaveDecoder::WaveDecoder(const std::filesystem::path& file, DeviceFormat device)
    : name_(file.string()), file_(file), device_(device) {
  try {
    header_ =
        ReadWaveHeader(file_.Size(), [this](std::uint64_t offset, std::span<std::uint8_t> into) {
          return file_.ReadAt(offset, into);
        });
  } catch (const WaveRefusal& refusal) {
    throw PlatformError(name_, refusal.what());
  }
  framesLeft_ = static_cast<std::uint64_t>(kLongestSeconds) * header_.SampleRate();
  if (header_.Compressed() && header_.factFrames) {
    // The last block of a compressed sound is padded out; the fact chunk says where it ends.
    framesLeft_ = std::min<std::uint64_t>(framesLeft_, *header_.factFrames);
  }
  const std::size_t block = header_.BlockAlign();
  pieceBytes_ = std::max(block, kPieceBytes / block * block);
  if (!LoadPiece()) {
    throw PlatformError(name_, "a wave file that holds no sound");
  }
}

WaveDecoder::~WaveDecoder() = default;

bool WaveDecoder::LoadPiece() {
  if (framesLeft_ == 0 || dataRead_ >= header_.dataSize) {
    return false;
  }
  const bool first = frameBytes_ == 0;
  std::vector<std::uint8_t> samples(
      static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes_, header_.dataSize - dataRead_)));
  samples.resize(file_.ReadAt(header_.dataOffset + dataRead_, samples));
  if (samples.empty()) {
    return false;
  }
  dataRead_ += samples.size();
  // Each piece is handed to SDL as a small file of its own: the file's format chunk, then a data
  // chunk of exactly the bytes read. SDL then never sees a size it could trust too far.
  std::vector<std::uint8_t> piece = header_.FileHeadFor(static_cast<std::uint32_t>(samples.size()));
  piece.insert(piece.end(), samples.begin(), samples.end());
  SDL_AudioSpec spec{};
  Uint8* decoded = nullptr;
  Uint32 decodedSize = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(piece.data(), static_cast<int>(piece.size())), 1, &spec,
                      &decoded, &decodedSize)) {
    if (first) {
      throw PlatformError(name_, std::string("a damaged wave file (") + SDL_GetError() + ")");
    }
    // A later piece that does not decode ends the sound there, as the end of a file cut short.
    return false;
  }
  piece_.reset(decoded);
  pieceSize_ = decodedSize;
  piecePosition_ = 0;
  if (!first) {
    return pieceSize_ >= frameBytes_;
  }

  decoded_ = spec;
  frameBytes_ = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
  const bool exact = spec.format == AUDIO_S16SYS && spec.freq == device_.frequency &&
                     (spec.channels == device_.channels || spec.channels == 1);
  if (exact) {
    // Played as it is, each mono sample on every channel: SDL's converter goes through floating
    // point and can move a sample by a step, and a 16-bit sound at the device's rate should
    // leave the program exactly as it was made.
    sliceFrames_ = kCopySliceFrames;
  } else {
    stream_.reset(SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                     static_cast<Uint8>(device_.channels), device_.frequency));
    if (!stream_) {
      throw PlatformError(
          name_, std::string("cannot be converted for the sound device (") + SDL_GetError() + ")");
    }
    sliceFrames_ =
        std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(kSliceOutputFrames) *
                                                          spec.freq / device_.frequency));
  }
  // What the whole sound will come to, judged from the first piece, so that the samples are
  // allocated once.
  const double framesPerByte =
      static_cast<double>(pieceSize_ / frameBytes_) / static_cast<double>(samples.size());
  const double sourceFrames = std::min(static_cast<double>(framesLeft_),
                                       framesPerByte * static_cast<double>(header_.dataSize));
  out_.reserve(static_cast<std::size_t>(sourceFrames * device_.frequency / spec.freq + 1) *
               static_cast<std::size_t>(device_.channels));
  return pieceSize_ >= frameBytes_;
}

void WaveDecoder::Convert(const Uint8* frames, std::size_t count) {
  if (!stream_) {
    const std::size_t start = out_.size();
    out_.resize(start + count * static_cast<std::size_t>(device_.channels));
    if (decoded_.channels == device_.channels) {
      std::memcpy(out_.data() + start, frames, count * frameBytes_);
      return;
    }
    for (std::size_t frame = 0; frame < count; ++frame) {
      std::int16_t sample;
      std::memcpy(&sample, frames + frame * frameBytes_, sizeof sample);
      std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(
                                     start + frame * static_cast<std::size_t>(device_.channels)),
                  device_.channels, sample);
    }
    return;
  }
  if (SDL_AudioStreamPut(stream_.get(), frames, static_cast<int>(count * frameBytes_)) == 0) {
    TakeFromStream();
  }
}

void WaveDecoder::TakeFromStream() {
  const int available = SDL_AudioStreamAvailable(stream_.get());
  if (available <= 0) {
    return;
  }
  const std::size_t start = out_.size();
  out_.resize(start + static_cast<std::size_t>(available) / sizeof(std::int16_t));
  const int got = SDL_AudioStreamGet(stream_.get(), out_.data() + start, available);
  out_.resize(start + static_cast<std::size_t>(std::max(got, 0)) / sizeof(std::int16_t));
}

bool WaveDecoder::StartPadding() {
  if (!stream_) {
    return false;
  }
  // The resampler keeps back the last frames it was given until it has seen what follows them:
  // 512 of them, or 512 output frames' worth when it lowers the rate. Silence follows them, a
  // little at a time, until the whole sound is out; then it is cut to exactly its own length.
  wanted_ = static_cast<std::size_t>(std::llround(static_cast<double>(framesTaken_) *
                                                  device_.frequency / decoded_.freq)) *
            static_cast<std::size_t>(device_.channels);
  const double lowering = std::max(1.0, static_cast<double>(decoded_.freq) / device_.frequency);
  const std::size_t keptBack = static_cast<std::size_t>(std::ceil(512 * lowering)) + 64;
  silenceFrames_ = std::min<std::size_t>(sliceFrames_, 4096);
  paddingRounds_ = keptBack / silenceFrames_ + 2;
  silence_.assign(silenceFrames_ * frameBytes_, decoded_.format == AUDIO_U8 ? 0x80 : 0x00);
  return Pad();
}

bool WaveDecoder::Pad() {
  if (out_.size() >= wanted_ || paddingRounds_ == 0) {
    out_.resize(wanted_);
    stream_.reset();
    silence_.clear();
    return false;
  }
  --paddingRounds_;
  Convert(silence_.data(), silenceFrames_);
  return true;
}

bool WaveDecoder::Step() {
  if (!silence_.empty()) {
    return Pad();
  }
  if (piecePosition_ + frameBytes_ > pieceSize_ && !LoadPiece()) {
    return StartPadding();
  }
  const std::size_t count =
      std::min({(pieceSize_ - piecePosition_) / frameBytes_, sliceFrames_,
                static_cast<std::size_t>(std::min<std::uint64_t>(framesLeft_, sliceFrames_))});
  Convert(piece_.get() + piecePosition_, count);
  piecePosition_ += count * frameBytes_;
  framesLeft_ -= count;
  framesTaken_ += count;
  return framesLeft_ > 0 || StartPadding();
}

}  // namespace riddled::platform::sdl
