// A line for the user that stays one line, built without allocating memory.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace riddled::platform {

// Text from outside the program (a path, a library's message) can hold anything; here every
// control character is shown escaped (\n, \t, \r, \x1b), so what the user reads is one line and
// nothing in it drives their terminal. The line lives in a fixed buffer, so that it can still be
// written once memory has run out; what does not fit is cut off, marked with "...".
class OneLine {
 public:
  OneLine& operator<<(std::string_view text);
  std::string_view Text() const { return {text_.data(), size_}; }

 private:
  void Put(std::string_view bytes);

  static constexpr std::size_t kCapacity = 4096;
  std::array<char, kCapacity> text_{};
  std::size_t size_ = 0;
  bool full_ = false;
};

}  // namespace riddled::platform
