// Everything the program asks of the system, as one back end provides it.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/SoundDevice.h"
#include "platform/Window.h"

namespace riddled::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // Creates the window, hidden. Throws PlatformError when there is no display.
  virtual std::unique_ptr<Window> CreateWindow(const WindowSettings& settings) = 0;

  virtual SoundDevice& Sound() = 0;

  // The directory of the program file itself, symlinks resolved; never the current directory.
  virtual std::filesystem::path ProgramDirectory() = 0;

  // One line for the user about something that does not stop the program.
  virtual void Warn(std::string_view message) = 0;
};

}  // namespace riddled::platform
