// Ending the program with one clear line when the X server goes away under it.
#pragma once

namespace riddled::platform::x11 {

// From now on, a broken connection to any X display (SDL's or the screen reader's own) ends the
// process at once with exit status 1 and the line "riddled: lost the display: ..." on stderr.
void ExitWhenDisplayIsLost();

}  // namespace riddled::platform::x11
