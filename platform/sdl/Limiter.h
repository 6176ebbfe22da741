// A peak limiter for a sound that would go beyond full scale: only where it would, the sound is
// turned down just enough, smoothly, and back up again after; elsewhere it is left exactly as it
// is, so a mix down that clips in one place does not make the whole sound quieter.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <vector>

namespace riddled::platform::sdl {

class Limiter {
 public:
  Limiter(int channels, int rate);

  // Takes `in`, whole frames, and puts onto the end of `out` every frame whose gain is known: all
  // but the last lookahead's worth of what it has been given.
  void Limit(std::span<const float> in, std::vector<float>& out);
  // Puts the frames still held back onto the end of `out`, at the end of the sound.
  void Finish(std::vector<float>& out);

 private:
  void Take(const float* frame, std::vector<float>& out);

  std::size_t channels_;
  std::size_t lookahead_;
  double release_;  // how much the gain may rise a frame
  // The frames held back, and the gain each needs at most, in order.
  std::deque<float> held_;
  std::deque<double> needed_;
  // The smallest gain needed over the lookahead, as (frame number, gain), rising.
  std::deque<std::pair<std::size_t, double>> least_;
  std::size_t taken_ = 0;
  double released_ = 1;
  // The last lookahead's worth of released gains, their sum, and how many of them are below 1.
  std::deque<double> recent_;
  double recentSum_ = 0;
  std::size_t recentBelowOne_ = 0;
};

}  // namespace riddled::platform::sdl
