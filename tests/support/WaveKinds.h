// Kinds of wave file that sox does not write, made for the tests from a file sox made: the same
// samples in an RF64 file, a sound encoded again by libsndfile (G.721, Wave64, raw MPEG layer 3
// through lame), and MPEG layer 3 inside a wave file.
#pragma once

#include <filesystem>

namespace riddled::test {

// Rewrites a RIFF/WAVE file as RF64: its sizes in a ds64 chunk, the RIFF and data chunks' own all
// ones.
void RewriteAsRf64(const std::filesystem::path& wav);

// Rewrites a sound file as libsndfile writes it in `format` (SF_FORMAT_* of <sndfile.h>).
void RewriteWithLibsndfile(const std::filesystem::path& wav, int format);

// Rewrites a mono 44.1 kHz sound file as MPEG layer 3 inside a wave file, as the old wave
// device's codec played it: the stream lame makes, after an MPEGLAYER3WAVEFORMAT header.
void RewriteAsMp3InWave(const std::filesystem::path& wav);

}  // namespace riddled::test
