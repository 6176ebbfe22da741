// Lines for the user: where a program with no console can still say something.
#pragma once

#include <string>
#include <string_view>

namespace riddled::platform::win32 {

// "riddled: <message>" to the debugger's output and, when the program has one, to standard
// error.
void Warn(std::string_view message);

// The line of a failure that stops the program, to the debugger's output and to standard
// error; when there is no standard error (the program was started from Explorer), a message box
// is the only place the user can read it, and this waits until it is closed.
void SayFailure(std::string_view message);

// Why `call`, which just failed, failed: the system's text for GetLastError(), or the error's
// number when it has no text. Some calls fail without setting an error; then the text says which
// call failed, never the text of error 0 ("The operation completed successfully").
std::string LastErrorText(std::string_view call);

// The back end's one way to fail: throws PlatformError(what, LastErrorText(call)) for a system
// call that just failed.
[[noreturn]] void Fail(const std::string& what, std::string_view call);

}  // namespace riddled::platform::win32
