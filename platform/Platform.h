// Everything the program asks of the system, as one back end provides it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/SoundDevice.h"
#include "platform/Window.h"

namespace riddled::platform {

// What a warning is about. Each is said once a run, the first time: the same trouble again tells
// the user nothing new, and a line at every shot would bury the first.
enum class Concern : std::uint8_t {
  Sound,    // the bang: its file, its decoding, the sound device
  Text,     // the credit line's letters
  Capture,  // the picture of a shot taken into the background
  Input,    // the keyboard and pointer, held by another program for a while
  Display,  // the window system's connection, lost while the program runs
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Creates the window, hidden. Throws PlatformError when there is no display.
  virtual std::unique_ptr<Window> CreateWindow(const WindowSettings& settings) = 0;

  virtual SoundDevice& Sound() = 0;

  // The directory of the program file itself, symlinks resolved; never the current directory.
  // Throws PlatformError when the system does not tell.
  virtual std::filesystem::path ProgramDirectory() = 0;

  // One line for the user about something that does not stop the program, unless one about the
  // same concern has been said already. Text from outside in it (a path, a library's message)
  // has its control characters shown escaped. Safe from any thread.
  void Warn(Concern concern, std::string_view message);

 protected:
  // Writes the line, already escaped and without "riddled: ", where the user reads it.
  virtual void Say(std::string_view line) = 0;

 private:
  std::mutex sayMutex_;
  std::uint32_t said_ = 0;
};

}  // namespace riddled::platform
