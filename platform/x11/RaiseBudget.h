// How often the window is raised again when covered, and when another client's window keeps
// coming back over it: a raise war is never fought, it ends the hold.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

namespace riddled::platform::x11 {

class RaiseBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // At most one raise in this long: a few a second.
  static constexpr auto kGap = std::chrono::milliseconds(250);
  // A window that comes back over ours this many times, each after ours was raised over it, and
  // all within kSpan, is another client fighting for the top. A window manager restacks a new
  // window two or three times at most (the map, its own raise, the focus).
  static constexpr int kComebacks = 6;
  static constexpr auto kSpan = std::chrono::seconds(2);

  enum class Answer {
    RaiseNow,    // raise, then say Raised
    RaiseLater,  // raise at Due()
    GiveUp,      // the other client wins: end the hold
  };

  // Something came over the window at `now`: `by` is the other client's window when the event
  // names it, 0 when it does not (a change of visibility).
  Answer Covered(unsigned long by, Clock::time_point now);
  // The window was raised at `now`.
  void Raised(Clock::time_point now);
  // The raise held back is not needed after all: the window is on top again.
  void Drop() { due_.reset(); }
  // When a raise held back is due.
  std::optional<Clock::time_point> Due() const { return due_; }

 private:
  struct Comer {
    unsigned long window;
    Clock::time_point first;
    Clock::time_point last;
    int times;
  };

  std::optional<Clock::time_point> lastRaise_;
  std::optional<Clock::time_point> due_;
  std::vector<Comer> comers_;
};

}  // namespace riddled::platform::x11
