// One line for the user on stderr.
#pragma once

#include <string_view>

namespace riddled::platform::posix {

// Writes "riddled: <text>" and a newline to stderr in one write, so that the line never
// interleaves with another thread's or a library's. Allocates nothing: it serves after memory has
// run out too.
void WriteLine(std::string_view text);

}  // namespace riddled::platform::posix
