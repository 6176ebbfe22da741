// A child process started with fork/exec in a controlled environment, and always reaped.
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace riddled::test {

namespace {

// Whether a process other than a zombie is still in the process group: one that has ended but
// waits to be reaped by whoever inherited it runs nothing.
bool GroupHasLiveMembers(pid_t group) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) {
      continue;
    }
    // "pid (name) state ppid pgrp ...": the name may hold anything, parentheses included.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) {
      continue;
    }
    std::istringstream fields(stat.substr(end + 1));
    char state = 0;
    pid_t parent = 0;
    pid_t processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z') {
      return true;
    }
  }
  return false;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& string : strings) {
    pointers.push_back(string.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the child between fork and exec, so it uses only async-signal-safe calls.
void Redirect(const char* file, int fd, int flags) {
  const int opened = open(file, flags, 0600);
  if (opened < 0) {
    _exit(126);
  }
  dup2(opened, fd);
  close(opened);
}

}  // namespace

std::filesystem::path FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return name;
  }
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return name;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const bool changed =
        std::any_of(changes.begin(), changes.end(),
                    [&](const std::string& change) { return nameOf(change) == nameOf(text); });
    if (!changed) {
      environment.push_back(text);
    }
  }
  environment.insert(environment.end(), changes.begin(), changes.end());
  return environment;
}

ChildProcess::ChildProcess(const ChildOptions& options) {
  std::vector<std::string> argv = options.argv;
  if (argv.empty()) {
    throw std::runtime_error("ChildProcess: no program");
  }
  const std::string program = FindProgram(argv[0]).string();
  std::vector<std::string> environment = options.environment;
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> environmentPointers = Pointers(environment);
  const std::string directory = options.workingDirectory.string();
  const std::string out = options.stdoutFile.empty() ? "/dev/null" : options.stdoutFile.string();
  const std::string err = options.stderrFile.empty() ? "/dev/null" : options.stderrFile.string();
  const int inherited = options.inheritedFd;
  const bool sharesOutput = options.sharesOutput;
  platform::posix::UniqueFd inputRead;
  platform::posix::UniqueFd inputWrite;
  if (options.input) {
    // A child that died must fail the write, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("ChildProcess: pipe failed");
    }
    inputRead.Reset(ends[0]);
    inputWrite.Reset(ends[1]);
  }

  started_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("ChildProcess: fork failed");
  }
  if (pid_ > 0) {
    // Also from this side, so that the group exists before the child has run at all.
    setpgid(pid_, pid_);
  }
  if (pid_ == 0) {
    // A process group of its own, so that a terminal's signals meant for the tests miss it.
    setpgid(0, 0);
    if (inputRead) {
      dup2(inputRead.Get(), STDIN_FILENO);
    } else {
      Redirect("/dev/null", STDIN_FILENO, O_RDONLY);
    }
    if (!sharesOutput) {
      Redirect(out.c_str(), STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
      Redirect(err.c_str(), STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (inherited >= 0) {
      fcntl(inherited, F_SETFD, 0);
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    execve(program.c_str(), argvPointers.data(), environmentPointers.data());
    _exit(127);
  }
  input_ = std::move(inputWrite);
}

ChildProcess::~ChildProcess() {
  // The input ends first, so that a child that reads it to its end may finish by itself.
  input_.Reset();
  if (!status_) {
    Kill();
  }
}

void ChildProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  if (!input_ ||
      write(input_.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("ChildProcess: cannot write to the child");
  }
}

bool ChildProcess::Reap(bool block) {
  if (status_) {
    return true;
  }
  int status = 0;
  const pid_t reaped = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (reaped != pid_) {
    return false;
  }
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::Running() { return !Reap(false); }

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (status_) {
    // Reaped long ago: its number may since be another's.
    return *status_;
  }
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // The child's whole process group, which it leads: a wrapper such as dbus-run-session and
  // whatever it started go with it.
  kill(-pid_, SIGTERM);
  if (!WaitForExit(grace)) {
    return Kill();
  }
  // What the wrapper started may outlive it: kwin_x11 and its helpers go on for a second or two
  // after dbus-run-session has gone. Left running past the X server's end, they disturbed the
  // next test, whose server is given the same display number. While one of the group is left,
  // its number is no other process's.
  while (GroupHasLiveMembers(pid_)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      KillGroup();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return *status_;
}

int ChildProcess::Kill() {
  if (!status_) {
    kill(-pid_, SIGKILL);
    Reap(true);
    KillGroup();
  }
  return *status_;
}

void ChildProcess::KillGroup() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (GroupHasLiveMembers(pid_) && std::chrono::steady_clock::now() < deadline) {
    kill(-pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

long StatusField(const std::filesystem::path& status, const std::string& name) {
  std::ifstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
      return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace riddled::test
