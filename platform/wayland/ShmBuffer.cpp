// A wl_shm buffer over memory of a memfd, which the compositor maps too.
#include "platform/wayland/ShmBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/PlatformError.h"
#include "platform/posix/UniqueFd.h"

namespace riddled::platform::wayland {

namespace {

[[noreturn]] void Fail(const std::string& call) {
  throw PlatformError("failed to create the window's picture", call + ": " + std::strerror(errno));
}

void buffer_handle_release(void* data, wl_buffer* /*buffer*/) {
  static_cast<ShmBuffer*>(data)->Released();
}
const wl_buffer_listener kBufferListener{buffer_handle_release};

}  // namespace

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height, bool alpha)
    : width_(width),
      height_(height),
      pixelCount_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      stale_{{0, 0, width, height}} {
  const std::size_t bytes = pixelCount_ * sizeof(std::uint32_t);
  // Memory without a name: nothing is left in XDG_RUNTIME_DIR or /dev/shm, whatever happens.
  const posix::UniqueFd memory(memfd_create("riddled-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (memory.Get() < 0) {
    Fail("memfd_create");
  }
  if (ftruncate(memory.Get(), static_cast<off_t>(bytes)) != 0) {
    Fail("ftruncate");
  }
  // The compositor maps it too: it must never shrink under it.
  fcntl(memory.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory.Get(), 0);
  if (mapped == MAP_FAILED) {
    Fail("mmap");
  }
  pixels_ = static_cast<std::uint32_t*>(mapped);
  WaylandHandle<wl_shm_pool> pool(
      wl_shm_create_pool(shm, memory.Get(), static_cast<std::int32_t>(bytes)));
  buffer_.reset(wl_shm_pool_create_buffer(pool.get(), 0, width, height, width * 4,
                                          alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888));
  wl_buffer_add_listener(buffer_.get(), &kBufferListener, this);
}

ShmBuffer::~ShmBuffer() {
  buffer_.reset();
  munmap(pixels_, pixelCount_ * sizeof(std::uint32_t));
}

}  // namespace riddled::platform::wayland
