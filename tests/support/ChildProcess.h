// A child process started with fork/exec in a controlled environment, and always reaped: the
// program under test, X servers, window managers, D-Bus daemons and whatever else a test runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/UniqueFd.h"

namespace riddled::test {

struct ChildOptions {
  // argv[0] is looked up on PATH when it has no slash.
  std::vector<std::string> argv;
  // The child's whole environment, as NAME=value; nothing is inherited.
  std::vector<std::string> environment;
  // Empty: the test's own.
  std::filesystem::path workingDirectory;
  // Empty: /dev/null.
  std::filesystem::path stdoutFile;
  std::filesystem::path stderrFile;
  // A descriptor the child keeps open across exec (Xvfb's -displayfd); -1 for none.
  int inheritedFd = -1;
  // Standard input a pipe the test writes to with Send; otherwise /dev/null.
  bool input = false;
  // Standard output and error the caller's own, for a person to read; the files are unused.
  bool sharesOutput = false;
};

class ChildProcess {
 public:
  // Throws std::runtime_error when the process cannot be created. A program that cannot be
  // executed shows up as exit status 127.
  explicit ChildProcess(const ChildOptions& options);
  // Kills the child if it is still running, so that no test leaves a process behind.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The moment just before it was created, for timing what it does.
  std::chrono::steady_clock::time_point Started() const { return started_; }
  bool Running();
  // The exit code, or 128 + the signal's number; nullopt while it is still running after
  // timeout (the child is left alone).
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // SIGTERM to its process group, then SIGKILL to what of the group has not gone after grace;
  // returns once the whole group has, with the child's status.
  int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  // SIGKILL to its process group; returns once the whole group has gone.
  int Kill();
  // Writes a line to standard input, which must be the pipe; throws std::runtime_error when the
  // child does not take it.
  void Send(const std::string& line);

 private:
  bool Reap(bool block);
  // SIGKILL to what is left of the process group once the child has been reaped, until none of
  // it runs (for two seconds at most).
  void KillGroup() const;

  pid_t pid_ = -1;
  platform::posix::UniqueFd input_;
  std::chrono::steady_clock::time_point started_;
  std::optional<int> status_;
};

// Looks a program up on PATH (of the test's own environment).
std::filesystem::path FindProgram(const std::string& name);

// The test's own environment with `changes` (NAME=value) in place of the same names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);

// A "Name:   value" field of a /proc status file (a process's or one of its threads'), such as
// VmRSS or VmHWM in kB; -1 when the file has no such field or is gone.
long StatusField(const std::filesystem::path& status, const std::string& name);

}  // namespace riddled::test
