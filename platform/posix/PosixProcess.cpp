// The process on a POSIX system: its standard descriptors, SIGPIPE, and its end with one line.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/FailureLine.h"
#include "platform/OneLine.h"
#include "platform/Process.h"
#include "platform/posix/StderrLine.h"
#include "platform/posix/UncaughtFailures.h"

namespace riddled::platform {

void posix::WriteLine(std::string_view text) {
  constexpr std::string_view kPrefix = "riddled: ";
  iovec parts[3] = {{const_cast<char*>(kPrefix.data()), kPrefix.size()},
                    {const_cast<char*>(text.data()), text.size()},
                    {const_cast<char*>("\n"), 1}};
  [[maybe_unused]] const ssize_t written = writev(STDERR_FILENO, parts, 3);
}

namespace {

// What the program and its libraries take of the address space to start and run at the
// screen sizes of most desktops, with room to spare.
constexpr std::size_t kRoomToStart = std::size_t{160} << 20;
// The descriptors it holds at once (three X connections, a pipe, the font, the sound file and
// device, the libraries' own), with room to spare.
constexpr int kDescriptorsToRun = 24;

// What std::terminate runs instead of abort(): a failure that escaped a thread's function, a
// destructor or a callback from a library, where no caller can hear of it.
[[noreturn]] void OnUncaughtFailure() {
  OneLine line;
  DescribeUncaughtFailure(line);
  StopWithLine(line.Text());
}

// Under a limit on the address space, some libraries meet an allocation that fails by crashing
// instead of saying so (fontconfig, as it reads its configuration, and Xlib). So the room is
// looked for first, and a limit that leaves too little for the start ends it here, in one line.
void CheckRoomToStart() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return;
  }
  void* room =
      mmap(nullptr, kRoomToStart, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) {
    StopWithLine(
        "out of memory: the address space it may use has less room than it needs to start");
  }
  munmap(room, kRoomToStart);
}

// The same for descriptors: a library that meets too few prints its own lines (fontconfig) or
// words that do not say why (SDL's "x11 not available"), and the program would run on without
// its credit line or its sound. Taking them shows whether there are enough.
void CheckDescriptorsToRun() {
  std::array<int, kDescriptorsToRun> taken{};
  int count = 0;
  while (count < kDescriptorsToRun) {
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      break;
    }
    taken[static_cast<std::size_t>(count++)] = fd;
  }
  for (int index = 0; index < count; ++index) {
    close(taken[static_cast<std::size_t>(index)]);
  }
  if (count < kDescriptorsToRun) {
    StopWithLine("out of file descriptors: fewer are left than it needs to run");
  }
}

}  // namespace

void posix::StopOnUncaughtFailures() { std::set_terminate(&OnUncaughtFailure); }

void PrepareProcess() {
  // In order, so that each open takes the lowest free number: the one that is missing.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened > STDERR_FILENO) {
        close(opened);
      }
    }
  }
  // A write to a pipe with no reader then fails with EPIPE, which every writer ignores.
  std::signal(SIGPIPE, SIG_IGN);
  posix::StopOnUncaughtFailures();
  CheckRoomToStart();
  CheckDescriptorsToRun();
}

void ReportFailure(const std::exception_ptr& failure) {
  OneLine line;
  DescribeFailure(failure, line);
  posix::WriteLine(line.Text());
}

void StopWithLine(std::string_view message) {
  // Process-wide, as a failure on any thread ends the whole process.
  static std::atomic_flag said;
  if (said.test_and_set()) {
    for (;;) {
      pause();
    }
  }
  OneLine line;
  line << message;
  posix::WriteLine(line.Text());
  _exit(EXIT_FAILURE);
}

}  // namespace riddled::platform
