// The program under test, started as a user would start it, with its stderr kept in a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace riddled::test {

// The Boom.wav built beside the program.
inline const std::filesystem::path kBoomWav = RIDDLED_BOOM_WAV;

struct RiddledOptions {
  // The program's file; a copy elsewhere looks for its sound beside itself.
  std::filesystem::path binary = RIDDLED_BINARY;
  // A command that starts the program in its own process, given the program's file as its last
  // argument (a shell that changes the descriptors and execs it, prlimit); empty: none.
  std::vector<std::string> launcher;
  // The X display; nullopt leaves DISPLAY unset.
  std::optional<std::string> display;
  // Empty: the test's own.
  std::filesystem::path workingDirectory;
  // SDL's silent "dummy" driver unless a test sets SDL_AUDIODRIVER, so that no test reaches a
  // real sound card.
  std::vector<std::pair<std::string, std::string>> environment;
};

// AddressSanitizer keeps freed memory in quarantine (up to 256 MiB) to catch late uses, so under
// it resident memory grows by design and only its leak check at exit says whether memory leaks.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFreedMemoryReturns = false;
#else
inline constexpr bool kFreedMemoryReturns = true;
#endif

class RiddledProcess {
 public:
  explicit RiddledProcess(const RiddledOptions& options);

  pid_t Pid() const { return child_->Pid(); }
  bool Running() { return child_->Running(); }
  // The exit code; on timeout the program is killed and the result is nullopt, so a hung
  // program fails its test instead of hanging it.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

  // Everything written to stderr so far, line by line.
  std::vector<std::string> StderrLines() const;
  // The same without the notice SDL's disk audio driver prints about itself.
  std::vector<std::string> ProgramStderrLines() const;
  // Where the program's stdout and stderr are kept.
  const std::filesystem::path& FilesFolder() const { return files_.Path(); }
  // VmRSS from /proc/<pid>/status, in KiB.
  long ResidentKiB() const;

 private:
  TempDir files_{"riddled-e2e-run"};
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace riddled::test
