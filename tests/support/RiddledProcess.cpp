// The program under test, started as a user would start it, with its stderr kept in a file.
#include "tests/support/RiddledProcess.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace riddled::test {

RiddledProcess::RiddledProcess(const RiddledOptions& options) {
  ChildOptions child;
  child.argv = options.launcher;
  child.argv.push_back(options.binary.string());
  // Only what a desktop session would surely give; nothing from the test's own environment
  // (a DISPLAY or WAYLAND_DISPLAY of the machine running the tests) leaks in.
  const char* home = std::getenv("HOME");
  // Every login session has a private runtime directory; without one libwayland complains on
  // stderr as soon as SDL looks for a Wayland compositor.
  const std::filesystem::path runtime = files_ / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  // A test may give the program a home or runtime folder of its own instead.
  const auto chosen = [&](const std::string& name) {
    for (const auto& [given, value] : options.environment) {
      if (given == name) return true;
    }
    return false;
  };
  child.environment = {"PATH=/usr/bin:/bin"};
  if (!chosen("HOME")) {
    child.environment.push_back(std::string("HOME=") + (home ? home : "/tmp"));
  }
  if (!chosen("XDG_RUNTIME_DIR")) {
    child.environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  }
  // A sanitizer build is run with the options the tests themselves were given.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      child.environment.push_back(std::string(name) + "=" + value);
    }
  }
  if (options.display) {
    child.environment.push_back("DISPLAY=" + *options.display);
  }
  bool audioChosen = false;
  for (const auto& [name, value] : options.environment) {
    child.environment.push_back(name + "=" + value);
    audioChosen = audioChosen || name == "SDL_AUDIODRIVER";
  }
  if (!audioChosen) {
    child.environment.push_back("SDL_AUDIODRIVER=dummy");
  }
  child.workingDirectory = options.workingDirectory;
  child.stdoutFile = files_ / "stdout.txt";
  child.stderrFile = files_ / "stderr.txt";
  child_ = std::make_unique<ChildProcess>(child);
}

std::optional<int> RiddledProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (std::optional<int> status = child_->WaitForExit(timeout)) {
    return status;
  }
  child_->Kill();
  return std::nullopt;
}

std::vector<std::string> RiddledProcess::StderrLines() const {
  std::ifstream in(files_ / "stderr.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> RiddledProcess::ProgramStderrLines() const {
  // SDL 2.26 says "CRITICAL: You are using the SDL disk i/o audio driver!" and then
  // "CRITICAL:  Writing to file [...]".
  std::vector<std::string> lines;
  for (const std::string& line : StderrLines()) {
    if (line.find("SDL disk i/o audio driver") == std::string::npos &&
        line.find("Writing to file [") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

long RiddledProcess::ResidentKiB() const {
  const long resident = StatusField("/proc/" + std::to_string(Pid()) + "/status", "VmRSS");
  if (resident < 0) {
    throw std::runtime_error("no VmRSS for riddled");
  }
  return resident;
}

}  // namespace riddled::test
