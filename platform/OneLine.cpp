// A line for the user that stays one line, built without allocating memory.
#include "platform/OneLine.h"

#include <algorithm>
#include <array>

namespace riddled::platform {

namespace {

constexpr std::string_view kCut = "...";

}  // namespace

OneLine& OneLine::operator<<(std::string_view text) {
  for (std::size_t at = 0; at < text.size() && !full_; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // U+0080 to U+009F, the C1 controls, are two bytes in UTF-8; some terminals act on them.
    const bool c1 = byte == 0xc2 && at + 1 < text.size() &&
                    static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[at + 1]) <= 0x9f;
    if (byte >= 0x20 && byte != 0x7f && !c1) {
      Put(text.substr(at, 1));
      continue;
    }
    const auto code = c1 ? static_cast<unsigned char>(text[++at]) : byte;
    switch (code) {
      case '\n':
        Put("\\n");
        break;
      case '\t':
        Put("\\t");
        break;
      case '\r':
        Put("\\r");
        break;
      default: {
        // U+0080 and up as \u0080, so that it cannot be taken for the raw byte 0x80.
        constexpr std::string_view kDigits = "0123456789abcdef";
        const std::array<char, 2> digits{kDigits[code >> 4], kDigits[code & 0xf]};
        Put(c1 ? "\\u00" : "\\x");
        Put({digits.data(), digits.size()});
      }
    }
  }
  return *this;
}

void OneLine::Put(std::string_view bytes) {
  if (full_) {
    return;
  }
  if (size_ + bytes.size() > kCapacity - kCut.size()) {
    full_ = true;
    std::copy(kCut.begin(), kCut.end(), text_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += kCut.size();
    return;
  }
  std::copy(bytes.begin(), bytes.end(), text_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += bytes.size();
}

}  // namespace riddled::platform
