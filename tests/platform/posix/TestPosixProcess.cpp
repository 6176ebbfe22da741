// The process's start and end on POSIX: descriptors made safe, a dead reader survived, and every
// failure that escapes ending in one line and exit status 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/Process.h"

namespace riddled::platform {
namespace {

class PosixProcess : public ::testing::Test {
 protected:
  // Each case runs in a child of its own, started afresh: the others' threads are not there.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PosixProcess, ClosedStandardDescriptorsAreOpenedOnNothing) {
  EXPECT_EXIT(
      {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        PrepareProcess();
        bool all = true;
        for (int fd = 0; fd <= 2; ++fd) {
          std::error_code error;
          all = all && std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd),
                                                     error) == "/dev/null";
        }
        std::_Exit(all ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PosixProcess, AWriteToAPipeNobodyReadsFailsInsteadOfKilling) {
  EXPECT_EXIT(
      {
        PrepareProcess();
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(3);
        close(ends[0]);
        const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
        std::_Exit(failed ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// What ran out, said on stderr in one line, whichever thread met it: never abort()'s SIGABRT.
TEST_F(PosixProcess, AFailureThatEscapesAThreadEndsWithItsLine) {
  const struct {
    const char* name;
    void (*fail)();
    const char* line;
  } cases[] = {
      {"memory", [] { throw std::bad_alloc(); }, "^riddled: out of memory\n$"},
      {"a thread", [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); },
       "^riddled: out of threads: the system has no thread, or no memory for one, left to "
       "give\n$"},
      {"a line break in the message", [] { throw std::runtime_error("a\nb"); },
       "^riddled: a\\\\nb\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          PrepareProcess();
          std::thread(c.fail).join();
        },
        ::testing::ExitedWithCode(1), c.line)
        << c.name;
  }
}

TEST_F(PosixProcess, OfManyThreadsStoppingAtOnceOnlyTheFirstIsHeard) {
  EXPECT_EXIT(
      {
        PrepareProcess();
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 8; ++thread) {
          threads.emplace_back([] { StopWithLine("lost the display"); });
        }
      },
      ::testing::ExitedWithCode(1), "^riddled: lost the display\n$");
}

}  // namespace
}  // namespace riddled::platform
