// The sound control: a file name and command words, played on the platform's sound device.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/Platform.h"

namespace riddled::shooting {

class Mmc {
 public:
  explicit Mmc(platform::Platform& platform) : platform_(platform) {}

  // The file the next "Open" opens.
  std::filesystem::path FileName;
  // The control is never shown.
  bool Visible = false;

  // Executes a command word at once: "Open" loads FileName (none when it is empty), positioned at
  // its start; "Close" silences the device and releases the sound; "Play" starts the sound and
  // returns without waiting. Other words do nothing.
  void Command(std::string_view word);

  // What every shot sends: "Close", "Open", "Play".
  void Restart();

 private:
  void Open();

  platform::Platform& platform_;
  std::unique_ptr<platform::Sound> sound_;
};

}  // namespace riddled::shooting
