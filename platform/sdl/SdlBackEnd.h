// What the program runs on SDL, built as a module of its own that is loaded only when needed: the
// sound, which comes after the first frame. Nothing here includes SDL, so that the code that
// loads the module needs none of it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/SoundDevice.h"

namespace riddled::platform::sdl {

// Gets the one line for the user about something that does not stop the program.
using Warning = std::function<void(std::string_view)>;

class SdlBackEnd {
 public:
  // Ends SDL; everything made with it must be gone first.
  virtual ~SdlBackEnd() = default;
  // SDL's audio, opened when there is something to play; made at the first call.
  virtual SoundDevice& Sound() = 0;
};

// The module's one entry point, found by this name: a new back end that warns through `warn`,
// which it keeps, or null when it cannot be made.
inline constexpr char kCreateSdlBackEnd[] = "RiddledCreateSdlBackEnd";
using CreateSdlBackEnd = SdlBackEnd* (*)(Warning warn);

}  // namespace riddled::platform::sdl
