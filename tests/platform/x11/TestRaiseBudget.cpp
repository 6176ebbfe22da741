// The raise budget: raises a few times a second at most, and gives up on a window that keeps
// coming back over ours, never on windows that come once each.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/x11/RaiseBudget.h"
#include "tests/support/NamedCase.h"

namespace riddled::platform::x11 {
namespace {

using test::PrintTo;

using namespace std::chrono_literals;
using Clock = RaiseBudget::Clock;

struct Covering {
  std::chrono::milliseconds at;
  unsigned long by;  // 0: an event that names no window
};

struct BudgetCase {
  const char* name;
  std::vector<Covering> coverings;
  int raises;                                       // made by the time of the last covering
  std::optional<std::chrono::milliseconds> gaveUp;  // when, if it did
};

class RaiseBudgetCases : public ::testing::TestWithParam<BudgetCase> {};

// Plays the coverings as the raiser's loop does: a raise held back is made when it falls due.
TEST_P(RaiseBudgetCases, RaisesAndGivesUpAsItShould) {
  RaiseBudget budget;
  const Clock::time_point start{};
  int raises = 0;
  std::optional<std::chrono::milliseconds> gaveUp;
  for (const Covering& covering : GetParam().coverings) {
    const Clock::time_point now = start + covering.at;
    if (const std::optional<Clock::time_point> due = budget.Due(); due && *due <= now) {
      budget.Raised(*due);
      ++raises;
    }
    switch (budget.Covered(covering.by, now)) {
      case RaiseBudget::Answer::RaiseNow:
        budget.Raised(now);
        ++raises;
        break;
      case RaiseBudget::Answer::RaiseLater:
        ASSERT_TRUE(budget.Due());
        EXPECT_LE(*budget.Due() - now, RaiseBudget::kGap);
        break;
      case RaiseBudget::Answer::GiveUp:
        gaveUp = covering.at;
        break;
    }
    if (gaveUp) break;
  }
  EXPECT_EQ(raises, GetParam().raises);
  EXPECT_EQ(gaveUp, GetParam().gaveUp);
}

// A window that comes over ours again and again.
std::vector<Covering> Fighter(unsigned long window, std::chrono::milliseconds every, int times) {
  std::vector<Covering> coverings;
  for (int time = 0; time < times; ++time) {
    coverings.push_back({every * time, window});
  }
  return coverings;
}

INSTANTIATE_TEST_SUITE_P(
    Coverings, RaiseBudgetCases,
    ::testing::Values(
        // A window mapped, then raised by its window manager, then its visibility change: one
        // raise at once, and one held back that has not fallen due.
        BudgetCase{"one_window_one_restack", {{0ms, 5}, {2ms, 5}, {3ms, 0}}, 1, std::nullopt},
        // Raised again at once each time, as the budget lets it.
        BudgetCase{"windows_opened_a_second_apart",
                   {{0ms, 5}, {1000ms, 6}, {2000ms, 7}, {3000ms, 8}},
                   4,
                   std::nullopt},
        // Many windows, each once, in a burst: raises are spaced, nobody is a fighter.
        BudgetCase{"a_burst_of_windows",
                   {{0ms, 1}, {10ms, 2}, {20ms, 3}, {30ms, 4}, {40ms, 5}, {300ms, 6}, {600ms, 7}},
                   3,
                   std::nullopt},
        // Comes back at once after every raise: the raises are a quarter of a second apart, and
        // the sixth time it comes the screen is its.
        BudgetCase{"a_window_that_fights", Fighter(9, 250ms, 8), 5, 1250ms},
        // Comes back, but seldom: the count starts over, and it goes on being raised over.
        BudgetCase{"a_window_that_comes_back_now_and_then", Fighter(9, 1500ms, 6), 6,
                   std::nullopt}),
    test::kCaseName);

}  // namespace
}  // namespace riddled::platform::x11
