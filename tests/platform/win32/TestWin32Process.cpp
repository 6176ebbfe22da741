// The process's end on Windows: a failure that escapes a thread ends it with its line and exit
// status 1, never the runtime's abort() and its dialog.
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

#include "platform/Process.h"

namespace riddled::platform {
namespace {

// The child a death test starts has a standard error (the test's pipe), so the line goes there
// rather than into a message box.
TEST(Win32Process, AFailureThatEscapesAThreadEndsWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    void (*fail)();
    const char* line;
  } cases[] = {
      {"memory", [] { throw std::bad_alloc(); }, "riddled: out of memory"},
      {"a thread", [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); },
       "riddled: out of threads"},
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

}  // namespace
}  // namespace riddled::platform
