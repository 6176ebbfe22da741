// The limiter: a gain that falls, over the lookahead, to the least any frame ahead needs, and
// rises back after it.
//
// Each frame needs at most the gain that brings its loudest sample to full scale. The least of
// that over the next `lookahead_` frames, released no faster than `release_` allows, is averaged
// over the last `lookahead_` frames: every gain in that average covers the frame it is for, so
// the average does too, and it moves smoothly, without clicks.
#include "platform/sdl/Limiter.h"

#include <algorithm>
#include <cmath>

namespace riddled::platform::sdl {

namespace {

// A millisecond and a half: short enough to pass unheard, long enough for a gain that changes
// smoothly.
constexpr double kLookaheadSeconds = 0.0015;
// The gain rises again by at most this much a second once the loud part has passed: from half
// back to full in 50 ms, steadily, and then exactly to full.
constexpr double kReleasePerSecond = 10;

}  // namespace

Limiter::Limiter(int channels, int rate)
    : channels_(static_cast<std::size_t>(std::max(channels, 1))),
      lookahead_(std::max<std::size_t>(1, static_cast<std::size_t>(rate * kLookaheadSeconds))),
      release_(kReleasePerSecond / std::max(rate, 1)) {}

void Limiter::Limit(std::span<const float> in, std::vector<float>& out) {
  for (std::size_t at = 0; at + channels_ <= in.size(); at += channels_) {
    Take(in.data() + at, out);
  }
}

void Limiter::Finish(std::vector<float>& out) {
  // Silence after the end needs no turning down: a lookahead of it lets the last frames out, and
  // stays held itself.
  const std::vector<float> silence(channels_, 0.0f);
  for (std::size_t i = 0; i + 1 < lookahead_; ++i) {
    Take(silence.data(), out);
  }
  held_.clear();
  needed_.clear();
  least_.clear();
}

void Limiter::Take(const float* frame, std::vector<float>& out) {
  float peak = 0;
  for (std::size_t channel = 0; channel < channels_; ++channel) {
    peak = std::max(peak, std::fabs(frame[channel]));
  }
  const double needed = peak > 1 ? 1 / static_cast<double>(peak) : 1;
  const std::size_t number = taken_ + needed_.size();
  held_.insert(held_.end(), frame, frame + channels_);
  needed_.push_back(needed);
  while (!least_.empty() && least_.back().second >= needed) {
    least_.pop_back();
  }
  least_.emplace_back(number, needed);
  if (needed_.size() < lookahead_) {
    return;
  }
  // The oldest held frame's gain is now known: the least over it and the frames after it.
  while (least_.front().first < taken_) {
    least_.pop_front();
  }
  const double least = least_.front().second;
  released_ = std::min({least, released_ + release_, 1.0});
  recent_.push_back(released_);
  recentSum_ += released_;
  recentBelowOne_ += released_ < 1 ? 1 : 0;
  if (recent_.size() > lookahead_) {
    recentSum_ -= recent_.front();
    recentBelowOne_ -= recent_.front() < 1 ? 1 : 0;
    recent_.pop_front();
  }
  double gain = 1;
  if (recentBelowOne_ == 0) {
    // Exactly what came in; and the sum starts afresh, free of rounding.
    recentSum_ = static_cast<double>(recent_.size());
  } else {
    gain = std::min(recentSum_ / static_cast<double>(recent_.size()), needed_.front());
  }
  for (std::size_t channel = 0; channel < channels_; ++channel) {
    out.push_back(gain == 1 ? held_[channel] : static_cast<float>(held_[channel] * gain));
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(channels_));
  needed_.pop_front();
  ++taken_;
}

}  // namespace riddled::platform::sdl
