// A fuzz target for whatever reads a wave file: libsndfile through the program's own reads, the
// header walk that explains a refusal, the channel mix, the limiter, and the conversion of the
// decoded pieces. Any input must end in a refusal or a sound, never a crash, a leak or a read out
// of bounds.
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
    // A stereo device that leaves the mix to the program: every path through the mix down.
    riddled::platform::sdl::WaveDecoder decoder("/proc/self/fd/" + std::to_string(fd),
                                                riddled::platform::sdl::DeviceFormat{}, false);
    for (int step = 0; step < kMostSteps && decoder.Step(); ++step) {
    }
    decoder.TakeSamples();
  } catch (const riddled::platform::PlatformError&) {
    // Refused, with its reason: what most inputs come to.
  }
  return 0;
}
