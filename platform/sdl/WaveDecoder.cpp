// Decoding a wave file with libsndfile, piece by piece, and converting it with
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

// Some 8192 frames of the file at a time: a piece is read and decoded in about a millisecond.
constexpr std::size_t kPieceFrames = 8 * 1024;
// Each block makes about this many frames for the device, some 0.4 s.
constexpr std::size_t kBlockOutputFrames = 16 * 1024;

std::size_t RoundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

}  // namespace

WaveDecoder::WaveDecoder(const std::filesystem::path& file, DeviceFormat device,
                         bool deviceTakesLayouts)
    : name_(file.string()),
      reader_(file),
      device_(device),
      mix_(reader_.Layout(), device.channels, deviceTakesLayouts),
      limiter_(mix_.OutputChannels(), reader_.Rate()),
      channels_(static_cast<std::size_t>(mix_.OutputChannels())) {
  framesLeft_ = std::min(
      static_cast<std::uint64_t>(kLongestSeconds) * static_cast<std::uint64_t>(reader_.Rate()),
      reader_.Frames());
  exact_ = reader_.Pcm16() && reader_.Rate() == device_.frequency &&
           (reader_.Channels() == 1 || (reader_.Channels() == 2 && channels_ == 2));
  out_.channels = static_cast<int>(channels_);
  // What the whole sound will come to at the device's rate, so that the samples are allocated
  // once; the file's own count of frames is never more than its bytes hold.
  out_.data.reserve(
      static_cast<std::size_t>(framesLeft_ * static_cast<std::uint64_t>(device_.frequency) /
                                   static_cast<std::uint64_t>(reader_.Rate()) +
                               1) *
      channels_);
  if (!exact_) {
    SetUpConversion();
  }
  if (!DecodePiece()) {
    throw PlatformError(name_, "a wave file that holds no sound");
  }
}

WaveDecoder::~WaveDecoder() = default;

bool WaveDecoder::DecodePiece() {
  if (framesLeft_ == 0) {
    return false;
  }
  const auto inputs = static_cast<std::size_t>(reader_.Channels());
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceFrames, framesLeft_));
  std::size_t frames = 0;
  if (exact_) {
    std::vector<std::int16_t> samples(wanted * inputs);
    frames = reader_.ReadSamples(samples);
    const std::size_t start = out_.data.size();
    out_.data.resize(start + frames * channels_);
    if (inputs == channels_) {
      std::memcpy(out_.data.data() + start, samples.data(), frames * inputs * sizeof(std::int16_t));
    } else {
      for (std::size_t frame = 0; frame < frames; ++frame) {
        std::fill_n(out_.data.begin() + static_cast<std::ptrdiff_t>(start + frame * channels_),
                    channels_, samples[frame]);
      }
    }
  } else {
    read_.resize(wanted * inputs);
    frames = reader_.ReadFloat(read_);
    mixed_.clear();
    mix_.Mix(read_, frames, mixed_);
    limiter_.Limit(mixed_, waiting_);
  }
  framesLeft_ -= frames;
  framesTaken_ += frames;
  return frames > 0;
}

void WaveDecoder::SetUpConversion() {
  if (SDL_BuildAudioCVT(&cvt_, AUDIO_F32SYS, static_cast<Uint8>(channels_), reader_.Rate(),
                        AUDIO_S16SYS, static_cast<Uint8>(channels_), device_.frequency) < 0) {
    throw PlatformError(
        name_, std::string("cannot be converted for the sound device (") + SDL_GetError() + ")");
  }
  const auto rate = static_cast<std::size_t>(reader_.Rate());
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
  waiting_.assign(context_ * channels_, 0.0f);
}

void WaveDecoder::ConvertBlock(std::size_t frames, bool last) {
  // The block, rounded up to the grid, with its context on either side; past the end of the
  // sound there is silence.
  const std::size_t total = context_ + RoundUp(frames, grid_) + context_;
  const std::size_t frameBytes = channels_ * sizeof(float);
  std::vector<Uint8> buffer(total * frameBytes * static_cast<std::size_t>(cvt_.len_mult), 0);
  std::memcpy(buffer.data(), waiting_.data(),
              std::min(waiting_.size() * sizeof(float), total * frameBytes));
  cvt_.buf = buffer.data();
  cvt_.len = static_cast<int>(total * frameBytes);
  if (SDL_ConvertAudio(&cvt_) != 0) {
    throw PlatformError(
        name_, std::string("cannot be converted for the sound device (") + SDL_GetError() + ")");
  }
  const std::size_t converted =
      static_cast<std::size_t>(cvt_.len_cvt) / (sizeof(std::int16_t) * channels_);
  const std::size_t skip = context_ / grid_ * gridOut_;
  std::size_t take = frames / grid_ * gridOut_;
  if (last) {
    const auto wanted = static_cast<std::size_t>(
        std::llround(static_cast<double>(framesTaken_) * device_.frequency / reader_.Rate()));
    take = wanted - std::min(wanted, out_.data.size() / channels_);
  }
  take = std::min(take, converted - std::min(converted, skip));
  const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data()) + skip * channels_;
  out_.data.insert(out_.data.end(), samples, samples + take * channels_);
  if (!last) {
    waiting_.erase(waiting_.begin(),
                   waiting_.begin() + static_cast<std::ptrdiff_t>(frames * channels_));
  }
}

bool WaveDecoder::Step() {
  if (done_) {
    return false;
  }
  const std::size_t waiting = waiting_.size() / channels_;
  if (!exact_ && waiting >= context_ + block_ + context_) {
    ConvertBlock(block_, false);
    return true;
  }
  if (!ended_) {
    ended_ = !DecodePiece();
    if (ended_ && !exact_) {
      limiter_.Finish(waiting_);
    }
    return true;
  }
  if (!exact_ && waiting > context_) {
    ConvertBlock(waiting - context_, true);
  }
  done_ = true;
  waiting_.clear();
  return false;
}

}  // namespace riddled::platform::sdl
