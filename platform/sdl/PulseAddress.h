// Where the sound's start looks for a PulseAudio server, said before it looks.
#pragma once

namespace riddled::platform::sdl {

// libpulse, asked by SDL and by ALSA's PulseAudio hook whether a server runs, makes its folder
// $XDG_RUNTIME_DIR/pulse when it is not there, and leaves it behind. Where no server socket is
// there and the user names no server, the places libpulse would try are named to it instead
// (PULSE_SERVER), which it then tries without making anything. Call before SDL's audio start.
void NamePulseAudioServer();

}  // namespace riddled::platform::sdl
