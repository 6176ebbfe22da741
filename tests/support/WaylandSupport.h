// What the Wayland tests share: their programs' output kept, a private D-Bus daemon with the
// fake portal on it, and PNG files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/portal/PortalPicture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Polling.h"
#include "tests/support/RgbImage.h"
#include "tests/support/TempDir.h"

namespace riddled::test {

// A child process with its output kept in files, and its input a pipe when asked for; it
// inherits the test's environment with `extraEnv` in place. Ended (SIGTERM, then SIGKILL) if
// still running.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
          bool withInput = false);

  // The exit status (128 + signal for a signal), or empty if it is still running after `limit`.
  std::optional<int> WaitFor(std::chrono::milliseconds limit) { return child_->WaitForExit(limit); }
  // Waits up to `limit` for standard output to hold a whole line; returns what it holds.
  std::string WaitForOutputLine(std::chrono::milliseconds limit) const;
  std::string Output() const { return ReadText(files_ / "stdout"); }
  // Writes a line to its input, which must have been asked for.
  void Send(const std::string& line) { child_->Send(line); }
  std::string Errors() const { return ReadText(files_ / "stderr"); }
  // Where its output is kept.
  const std::filesystem::path& FilesFolder() const { return files_.Path(); }
  // Sends `signal` to the process itself, not to its group.
  void Signal(int signal);
  void Stop() { child_->Stop(); }

 private:
  TempDir files_{"riddled-test"};
  std::unique_ptr<test::ChildProcess> child_;
};

// Sets an environment variable (or unsets it, for nullopt) for as long as it lives.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A D-Bus daemon of the test's own, with no services to activate, so that a missing name is
// reported as missing instead of being started from the system's service files.
class PrivateBus {
 public:
  PrivateBus();
  const std::string& Address() const { return address_; }

 private:
  TempDir dir_;
  std::string address_;
  std::optional<Process> daemon_;
};

// The fake portal on a private bus, in one of its modes (see FakePortal.cpp); it writes its
// pictures into `pictures` and notes what it was asked in `log`. With `stored` ("yes", "no") it
// is the permission store too, holding that screenshot answer.
class FakePortal {
 public:
  FakePortal(const PrivateBus& bus, const std::string& mode, const std::filesystem::path& pictures,
             const std::filesystem::path& log, const std::string& stored = "");

 private:
  Process process_;
};

// XRGB pixels of a test picture: each position its own colour, so that a shifted or scaled crop
// shows.
std::uint32_t PatternPixel(int x, int y);
platform::formats::PixelBuffer PatternImage(int width, int height);
void WritePng(const std::filesystem::path& file, const platform::formats::PixelBuffer& image);
// A PNG file, such as grim's screenshot, as the picture the tests compare.
test::RgbImage ReadPng(const std::filesystem::path& file);

// A remote's answer to a wait on stdout: "ok MS", the milliseconds since `start`.
void AnswerWaited(std::chrono::steady_clock::time_point start);

}  // namespace riddled::test
