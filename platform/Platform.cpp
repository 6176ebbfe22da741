// What every back end shares: the warnings, said once for each concern.
#include "platform/Platform.h"

#include "platform/OneLine.h"

namespace riddled::platform {

void Platform::Warn(Concern concern, std::string_view message) {
  const auto bit = std::uint32_t{1} << static_cast<unsigned>(concern);
  // Held while the line is written too, so that two threads' lines never interleave.
  std::lock_guard lock(sayMutex_);
  if ((said_ & bit) != 0) {
    return;
  }
  said_ |= bit;
  OneLine line;
  line << message;
  Say(line.Text());
}

}  // namespace riddled::platform
