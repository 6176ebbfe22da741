// What the user reads when the program stops: the failure that stopped it, as one line.
#pragma once

#include <exception>

#include "platform/OneLine.h"

namespace riddled::platform {

// "<what failed>: <why>" for a PlatformError; for memory, a thread or a descriptor that
// could not be had, a line that says what ran out. Allocates nothing of its own, so it serves
// after memory has run out too.
void DescribeFailure(const std::exception_ptr& failure, OneLine& line);

// The same for what std::terminate was called for: the failure that escaped, if there is one.
void DescribeUncaughtFailure(OneLine& line);

}  // namespace riddled::platform
