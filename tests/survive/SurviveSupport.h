// What the survival tests need beyond the end-to-end harness: a sound server a test can kill,
// and the program started under a wrapper command.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RgbImage.h"
#include "tests/support/RiddledProcess.h"
#include "tests/support/ScreenProbe.h"
#include "tests/support/TempDir.h"

namespace riddled::test {

using namespace std::chrono_literals;

// A PulseAudio server with one null sink, reachable only through its own socket.
class PulseServer {
 public:
  PulseServer();
  // The environment that sends a client's sound here.
  std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
  // How many streams are playing into the server now, through pactl.
  int StreamCount() const;
  // The streams playing into the server now, one line each as `pactl list short sink-inputs`
  // gives them (with their sample format, channels and rate).
  std::string Streams() const;
  void Kill() { pulse_->Kill(); }
  // SIGSTOP: the server keeps its clients connected and answers none of them.
  void Freeze();

 private:
  test::TempDir home_{"riddled-survive-pulse"};
  std::unique_ptr<test::ChildProcess> pulse_;
};

// A program file of the test's own that runs riddled under another command (strace, ...). The
// wrapper execs the command, which must keep the pid, so _NET_WM_PID still finds the window.
std::filesystem::path WriteWrapper(const test::TempDir& directory,
                                   const std::vector<std::string>& commandBeforeRiddled);

// The names of the root window's properties, where a program could leave data for others.
std::set<std::string> RootPropertyNames(const test::ScreenProbe& probe);
// The window owning a selection ("CLIPBOARD", "PRIMARY"), 0 for none.
test::XWindowId SelectionOwner(const test::ScreenProbe& probe, const char* selection);

// Runs a program to its end with exactly this environment and returns what it printed on stdout.
// Throws std::runtime_error if it does not finish within a few seconds.
std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Whether a program is on PATH; the tests that need one say so instead of failing obscurely.
bool Installed(const std::string& program);

}  // namespace riddled::test
