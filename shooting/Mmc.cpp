// The sound control's command words.
#include "shooting/Mmc.h"

#include "platform/PlatformError.h"

namespace riddled::shooting {

void Mmc::Command(std::string_view word) {
  if (word == "Open") {
    Open();
  } else if (word == "Close") {
    platform_.Sound().Stop();
    sound_.reset();
  } else if (word == "Play") {
    if (sound_) {
      platform_.Sound().Play(*sound_);
    }
  }
}

void Mmc::Restart() {
  Command("Close");
  Command("Open");
  Command("Play");
}

void Mmc::Open() {
  sound_.reset();
  // No file named, no sound: the program's own folder is not known, and no other is looked in.
  if (FileName.empty()) {
    return;
  }
  try {
    sound_ = platform_.Sound().Load(FileName);
  } catch (const platform::PlatformError& error) {
    // A bang is not worth stopping for: say so, then shoot in silence.
    platform_.Warn(platform::Concern::Sound,
                   std::string(error.what()) + "; carrying on without sound");
  }
}

}  // namespace riddled::shooting
