// Loading the module from the copy the program file carries, through an anonymous file: found
// wherever the program is, and nothing on disk that another user could put in its place.
#include "platform/native/SdlModule.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/PlatformError.h"

// The module's bytes, put into the program file at its link (EmbeddedSdlModule.S).
extern "C" const unsigned char riddled_sdl_module_start[];
extern "C" const unsigned char riddled_sdl_module_end[];

namespace riddled::platform::native {

namespace {

const char* const kWhat = "failed to load the sound and Wayland module";

}  // namespace

SdlModule::SdlModule(sdl::Warning warn) {
  const int fd = memfd_create("riddled-sdl", MFD_CLOEXEC);
  if (fd < 0) {
    throw PlatformError(kWhat, std::string("memfd_create: ") + std::strerror(errno));
  }
  const unsigned char* bytes = riddled_sdl_module_start;
  const auto size = static_cast<std::size_t>(riddled_sdl_module_end - riddled_sdl_module_start);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t step = write(fd, bytes + written, size - written);
    if (step < 0 && errno == EINTR) {
      continue;
    }
    if (step <= 0) {
      const std::string why = std::strerror(errno);
      close(fd);
      throw PlatformError(kWhat, "write: " + why);
    }
    written += static_cast<std::size_t>(step);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The mapping keeps the file's pages once it is loaded.
  close(fd);
  if (!library_) {
    const char* why = dlerror();
    throw PlatformError(kWhat, why ? why : "dlopen failed");
  }
  auto create = reinterpret_cast<sdl::CreateSdlBackEnd>(dlsym(library_, sdl::kCreateSdlBackEnd));
  if (create) {
    backEnd_.reset(create(std::move(warn)));
  }
  if (!backEnd_) {
    throw PlatformError(kWhat, "the module made no back end");
  }
}

// The module stays loaded for the rest of the process: an error it threw may still be on its
// way to main, with its text and its type in the module.
SdlModule::~SdlModule() = default;

}  // namespace riddled::platform::native
