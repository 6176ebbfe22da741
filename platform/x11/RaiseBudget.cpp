// The raise budget: a gap between raises, and the count of each window's comebacks.
#include "platform/x11/RaiseBudget.h"

#include <algorithm>

namespace riddled::platform::x11 {

RaiseBudget::Answer RaiseBudget::Covered(unsigned long by, Clock::time_point now) {
  std::erase_if(comers_, [&](const Comer& comer) { return now - comer.first > kSpan; });
  if (by != 0) {
    auto comer = std::find_if(comers_.begin(), comers_.end(),
                              [&](const Comer& known) { return known.window == by; });
    if (comer == comers_.end()) {
      comers_.push_back({by, now, now, 1});
    } else if (lastRaise_ && comer->last <= *lastRaise_) {
      // Back over the window after it was raised; the events that came with it before that
      // raise count once.
      ++comer->times;
      comer->last = now;
      if (comer->times >= kComebacks) {
        due_.reset();
        return Answer::GiveUp;
      }
    } else {
      comer->last = now;
    }
  }
  if (due_) {
    return Answer::RaiseLater;
  }
  if (!lastRaise_ || now - *lastRaise_ >= kGap) {
    return Answer::RaiseNow;
  }
  due_ = *lastRaise_ + kGap;
  return Answer::RaiseLater;
}

void RaiseBudget::Raised(Clock::time_point now) {
  lastRaise_ = now;
  due_.reset();
}

}  // namespace riddled::platform::x11
