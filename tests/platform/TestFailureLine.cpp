// The line that says what stopped the program: for what ran out, it says what it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/FailureLine.h"
#include "platform/PlatformError.h"

namespace riddled::platform {
namespace {

TEST(FailureLine, SaysWhatRanOutOrWhatFailedAndWhy) {
  const struct {
    const char* name;
    std::exception_ptr failure;
    std::string said;
  } cases[] = {
      {"memory", std::make_exception_ptr(std::bad_alloc()), "out of memory"},
      // What std::thread throws when the system gives no thread (a process limit) or no memory
      // for its stack.
      {"a thread",
       std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread")),
       "out of threads: the system has no thread, or no memory for one, left to give"},
      {"descriptors",
       std::make_exception_ptr(std::system_error(EMFILE, std::generic_category(), "pipe2")),
       "out of file descriptors"},
      {"the system's file table",
       std::make_exception_ptr(std::system_error(ENFILE, std::system_category(), "pipe2")),
       "out of file descriptors"},
      {"another system error",
       std::make_exception_ptr(std::system_error(EACCES, std::generic_category(), "open")),
       "open: Permission denied"},
      {"a platform error, with a line break from outside",
       std::make_exception_ptr(PlatformError("failed to read the screen", "bad\nname")),
       "failed to read the screen: bad\\nname"},
      {"any other exception", std::make_exception_ptr(std::logic_error("broken")), "broken"},
      {"something that is no exception", std::make_exception_ptr(42),
       "stopped by a failure that says nothing about itself"},
  };
  for (const auto& c : cases) {
    OneLine line;
    DescribeFailure(c.failure, line);
    EXPECT_EQ(line.Text(), c.said) << c.name;
  }
}

}  // namespace
}  // namespace riddled::platform
