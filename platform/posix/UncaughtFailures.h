// What a failure that nothing catches does: the process ends with its one line.
#pragma once

namespace riddled::platform::posix {

// From here on, std::terminate in the C++ runtime this is linked with (a failure that escaped a
// thread's function, a destructor or a library's callback) ends the process with the failure's
// line, as StopWithLine does, never with the runtime's own lines and an abort. The program's
// start does this for the program; a module that carries a runtime of its own does it for that.
void StopOnUncaughtFailures();

}  // namespace riddled::platform::posix
