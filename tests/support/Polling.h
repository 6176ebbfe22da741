// Waiting for something to happen on the screen or in a process, with a generous timeout.
#pragma once

#include <chrono>
#include <thread>

namespace riddled::test {

using namespace std::chrono_literals;

// Long enough for a loaded shared machine; a test that waits this long has failed anyway.
inline constexpr std::chrono::milliseconds kPatience = 10s;

// Polls until condition() holds; false if it still does not after timeout.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = kPatience,
               std::chrono::milliseconds step = 20ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(step);
  }
}

}  // namespace riddled::test
