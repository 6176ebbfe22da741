// A fuzz target for the part of reading a wave file that is the program's own: walking its chunks
// (ReadWaveHeader), and the pieces the decoder then hands to SDL and converts. Any input must
// end in a refusal or a sound, never a crash, a leak or a read out of bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PlatformError.h"
#include "platform/sdl/WaveDecoder.h"

namespace {

// One file in memory for every input, rewritten each time, so that the decoder reads it as it
// reads Boom.wav.
int MemoryFile() {
  static const int fd = memfd_create("wave", MFD_CLOEXEC);
  return fd;
}

// A decoder's first steps are enough: later ones repeat them on later pieces, and a whole
// minute of sound would make each input slow.
constexpr int kMostSteps = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }
  try {
    riddled::platform::sdl::WaveDecoder decoder("/proc/self/fd/" + std::to_string(fd),
                                                riddled::platform::sdl::DeviceFormat{});
    for (int step = 0; step < kMostSteps && decoder.Step(); ++step) {
    }
    decoder.TakeSamples();
  } catch (const riddled::platform::PlatformError&) {
    // Refused, with its reason: what most inputs come to.
  }
  return 0;
}
