// The process itself, as the program starts and as it stops on a failure.
#pragma once

#include <exception>
#include <string_view>

namespace riddled::platform {

// The first thing the program does, before anything opens a file or a connection. Standard
// input, output and error that were closed are opened on nothing, so that no file or connection
// of the program's can take their place and receive its lines; a line written to a stderr that
// nobody reads is dropped, instead of ending the program. From here on a failure that nothing
// catches, on any thread, ends the process with its line, as StopWithLine does.
void PrepareProcess();

// Says what stopped the program in one line ("riddled: ..."), where the user reads it: stderr,
// or a message box where the program has none. For main, once everything the program made (its
// window first) is gone.
void ReportFailure(const std::exception_ptr& failure);

// Ends the process at once, from any thread, with exit status 1 and "riddled: <message>": the
// line of the first thread to call, while any other waits for the end. Nothing of the program's
// runs any more; the system takes its windows and grabs away, which gives the screen back. Safe
// when memory has run out.
[[noreturn]] void StopWithLine(std::string_view message);

}  // namespace riddled::platform
