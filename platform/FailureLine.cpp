// What the user reads when the program stops: the failure that stopped it, as one line.
#include "platform/FailureLine.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace riddled::platform {

namespace {

// What the system ran out of, by the error it gave; nullptr when the error is not a shortage.
const char* Shortage(const std::error_code& code) {
  if (code.category() != std::generic_category() && code.category() != std::system_category()) {
    return nullptr;
  }
  switch (code.value()) {
    // A new thread needs a stack and a place in the user's count of processes.
    case EAGAIN:
      return "out of threads: the system has no thread, or no memory for one, left to give";
    case ENOMEM:
      return "out of memory";
    case EMFILE:
    case ENFILE:
      return "out of file descriptors";
    default:
      return nullptr;
  }
}

}  // namespace

void DescribeFailure(const std::exception_ptr& failure, OneLine& line) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    line << "out of memory";
  } catch (const std::system_error& error) {
    if (const char* shortage = Shortage(error.code())) {
      line << shortage;
    } else {
      line << error.what();
    }
  } catch (const std::exception& error) {
    line << error.what();
  } catch (...) {
    line << "stopped by a failure that says nothing about itself";
  }
}

void DescribeUncaughtFailure(OneLine& line) {
  if (const std::exception_ptr failure = std::current_exception()) {
    DescribeFailure(failure, line);
  } else {
    line << "stopped by a failure in the program itself";
  }
}

}  // namespace riddled::platform
