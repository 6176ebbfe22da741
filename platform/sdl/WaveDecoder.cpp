// Decoding a wave file with SDL_LoadWAV_RW, piece by piece, and converting it with
// SDL_ConvertAudio, block by block.
#include "platform/sdl/WaveDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/PlatformError.h"

namespace riddled::platform::sdl {

namespace {

// About 64 KiB of the file at a time: a piece is read and decoded in well under a millisecond.
constexpr std::size_t kPieceBytes = 64 * 1024;
// Each block makes about this many frames for the device, some 0.4 s.
constexpr std::size_t kBlockOutputFrames = 16 * 1024;

std::size_t RoundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

}  // namespace

WaveDecoder::WaveDecoder(const std::filesystem::path& file, DeviceFormat device)
    : name_(file.string()), file_(file), device_(device) {
  try {
    header_ =
        ReadWaveHeader(file_.Size(), [this](std::uint64_t offset, std::span<std::uint8_t> into) {
          return file_.ReadAt(offset, into);
        });
    CheckDecodable(header_);
    CheckLayout(header_);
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
  if (!DecodePiece()) {
    throw PlatformError(name_, "a wave file that holds no sound");
  }
  SetUpConversion();
  TakePiece();
}

WaveDecoder::~WaveDecoder() = default;

bool WaveDecoder::DecodePiece() {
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
  decoded_.assign(decoded, decoded + decodedSize);
  SDL_FreeWAV(decoded);
  if (first) {
    spec_ = spec;
    frameBytes_ = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
  }
  return decoded_.size() >= frameBytes_;
}

void WaveDecoder::SetUpConversion() {
  const bool exact = spec_.format == AUDIO_S16SYS && spec_.freq == device_.frequency &&
                     (spec_.channels == device_.channels || spec_.channels == 1);
  // Played as it is, each mono sample on every channel: SDL's converter goes through floating
  // point and can move a sample by a step, and a 16-bit sound at the device's rate should leave
  // the program exactly as it was made.
  converting_ = !exact;
  if (converting_ &&
      SDL_BuildAudioCVT(&cvt_, spec_.format, spec_.channels, spec_.freq, AUDIO_S16SYS,
                        static_cast<Uint8>(device_.channels), device_.frequency) < 0) {
    throw PlatformError(
        name_, std::string("cannot be converted for the sound device (") + SDL_GetError() + ")");
  }
  const auto rate = static_cast<std::size_t>(spec_.freq);
  const auto deviceRate = static_cast<std::size_t>(device_.frequency);
  const std::size_t common = std::gcd(rate, deviceRate);
  grid_ = rate / common;
  gridOut_ = deviceRate / common;
  if (rate != deviceRate) {
    // SDL's filter reaches five zero crossings either side at the lower of the two rates: five
    // frames of the sound, or as many as five of the device's take. The context is wider still.
    context_ =
        RoundUp(8 * std::max<std::size_t>(1, (rate + deviceRate - 1) / deviceRate) + 8, grid_);
  }
  block_ = std::max(RoundUp(kBlockOutputFrames * rate / deviceRate, grid_), 4 * context_);
  waiting_.assign(context_ * frameBytes_, spec_.format == AUDIO_U8 ? 0x80 : 0x00);

  // What the whole sound will come to, judged from the first piece, so that the samples are
  // allocated once.
  const std::uint64_t firstPiece = std::min<std::uint64_t>(pieceBytes_, header_.dataSize);
  const std::uint64_t frames = std::min<std::uint64_t>(
      framesLeft_, decoded_.size() / frameBytes_ * header_.dataSize / firstPiece);
  out_.reserve(static_cast<std::size_t>(frames * deviceRate / rate + 1) *
               static_cast<std::size_t>(device_.channels));
}

void WaveDecoder::TakePiece() {
  const std::size_t frames =
      static_cast<std::size_t>(std::min<std::uint64_t>(decoded_.size() / frameBytes_, framesLeft_));
  framesLeft_ -= frames;
  framesTaken_ += frames;
  if (converting_) {
    waiting_.insert(waiting_.end(), decoded_.begin(),
                    decoded_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes_));
    return;
  }
  const std::size_t start = out_.size();
  const auto channels = static_cast<std::size_t>(device_.channels);
  out_.resize(start + frames * channels);
  if (static_cast<std::size_t>(spec_.channels) == channels) {
    std::memcpy(out_.data() + start, decoded_.data(), frames * frameBytes_);
    return;
  }
  for (std::size_t frame = 0; frame < frames; ++frame) {
    std::int16_t sample;
    std::memcpy(&sample, decoded_.data() + frame * frameBytes_, sizeof sample);
    std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(start + frame * channels), channels,
                sample);
  }
}

void WaveDecoder::ConvertBlock(std::size_t frames, bool last) {
  // The block, rounded up to the grid, with its context on either side; past the end of the
  // sound there is silence.
  const std::size_t total = context_ + RoundUp(frames, grid_) + context_;
  std::vector<Uint8> buffer(total * frameBytes_ * static_cast<std::size_t>(cvt_.len_mult),
                            spec_.format == AUDIO_U8 ? 0x80 : 0x00);
  std::memcpy(buffer.data(), waiting_.data(), std::min(waiting_.size(), total * frameBytes_));
  cvt_.buf = buffer.data();
  cvt_.len = static_cast<int>(total * frameBytes_);
  if (SDL_ConvertAudio(&cvt_) != 0) {
    throw PlatformError(
        name_, std::string("cannot be converted for the sound device (") + SDL_GetError() + ")");
  }
  const auto channels = static_cast<std::size_t>(device_.channels);
  const std::size_t converted = static_cast<std::size_t>(cvt_.len_cvt) / (2 * channels);
  const std::size_t skip = context_ / grid_ * gridOut_;
  std::size_t take = frames / grid_ * gridOut_;
  if (last) {
    const auto wanted = static_cast<std::size_t>(
        std::llround(static_cast<double>(framesTaken_) * device_.frequency / spec_.freq));
    take = wanted - std::min(wanted, out_.size() / channels);
  }
  take = std::min(take, converted - std::min(converted, skip));
  const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data()) + skip * channels;
  out_.insert(out_.end(), samples, samples + take * channels);
  if (!last) {
    waiting_.erase(waiting_.begin(),
                   waiting_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes_));
  }
}

bool WaveDecoder::Step() {
  if (done_) {
    return false;
  }
  const std::size_t waiting = waiting_.size() / std::max<std::size_t>(frameBytes_, 1);
  if (converting_ && waiting >= context_ + block_ + context_) {
    ConvertBlock(block_, false);
    return true;
  }
  if (!ended_) {
    ended_ = !DecodePiece();
    if (!ended_) {
      TakePiece();
    }
    return true;
  }
  if (converting_ && waiting > context_) {
    ConvertBlock(waiting - context_, true);
  }
  done_ = true;
  waiting_.clear();
  return false;
}

}  // namespace riddled::platform::sdl
