// Copying one output through zwlr_screencopy_manager_v1 into a wl_shm buffer of our own.
#include "platform/wayland/ScreenCopy.h"

#include <wayland-client.h>
#include <wlr-screencopy-unstable-v1-client.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/PlatformError.h"
#include "platform/wayland/ShmBuffer.h"

namespace riddled::platform::wayland {

namespace {

// Takes a still picture of one output by driving a single screencopy frame through two waits. The
// listeners below write the compositor's events into a Copy on CopyOutput's stack, and WaitUntil
// dispatches the connection until the field it waits for is set. The buffer's format and size must
// arrive first, since the shared memory handed over for the copy has to match them. A refusal, a
// timeout or an unusable format gives an empty result.
struct Copy {
  std::uint32_t format = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool described = false;
  bool yInverted = false;
  bool ready = false;
  bool failed = false;
};

void frame_handle_buffer(void* data, zwlr_screencopy_frame_v1* /*frame*/, std::uint32_t format,
                         std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
  auto& copy = *static_cast<Copy*>(data);
  copy.format = format;
  copy.width = static_cast<int>(width);
  copy.height = static_cast<int>(height);
  copy.stride = static_cast<int>(stride);
  copy.described = true;
}
void frame_handle_flags(void* data, zwlr_screencopy_frame_v1* /*frame*/, std::uint32_t flags) {
  static_cast<Copy*>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void frame_handle_ready(void* data, zwlr_screencopy_frame_v1* /*frame*/, std::uint32_t /*secHi*/,
                        std::uint32_t /*secLo*/, std::uint32_t /*nsec*/) {
  static_cast<Copy*>(data)->ready = true;
}
void frame_handle_failed(void* data, zwlr_screencopy_frame_v1* /*frame*/) {
  static_cast<Copy*>(data)->failed = true;
}
// The manager is bound at version 1, so these four events are all a frame can send; binding it
// higher would need handlers for the later ones here.
const zwlr_screencopy_frame_v1_listener kFrameListener{frame_handle_buffer, frame_handle_flags,
                                                       frame_handle_ready, frame_handle_failed};

// Handles what the compositor sends until `done` holds, for at most five seconds.
template <typename Done>
bool WaitUntil(WaylandConnection& connection, Done done) {
  // The deadline is fixed once, so unrelated events that wake Dispatch do not extend the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    // Rounded up: with 0.4 ms left this gives 1, not a 0 that would end the wait early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
            .count();
    if (left <= 0 || !connection.Dispatch(static_cast<int>(left))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<formats::PixelBuffer> CopyOutput(WaylandConnection& connection,
                                               const OutputInfo& output) {
  if (!connection.ScreenCopy()) {
    return std::nullopt;
  }
  // Declared before the frame, whose listener points to it, so that it outlives the frame on each
  // return.
  Copy copy;
  WaylandHandle<zwlr_screencopy_frame_v1> frame(
      zwlr_screencopy_manager_v1_capture_output(connection.ScreenCopy(), 0, output.output.get()));
  zwlr_screencopy_frame_v1_add_listener(frame.get(), &kFrameListener, &copy);
  // Rows are read below as exactly width pixels of four bytes, and ShmBuffer lays them out so: a
  // width of 1920 needs a stride of 7680, and padded rows are turned down.
  if (!WaitUntil(connection, [&] { return copy.described || copy.failed; }) || copy.failed ||
      (copy.format != WL_SHM_FORMAT_XRGB8888 && copy.format != WL_SHM_FORMAT_ARGB8888) ||
      copy.width <= 0 || copy.height <= 0 || copy.stride != copy.width * 4) {
    return std::nullopt;
  }
  std::unique_ptr<ShmBuffer> buffer;
  try {
    buffer = std::make_unique<ShmBuffer>(connection.Shm(), copy.width, copy.height,
                                         copy.format == WL_SHM_FORMAT_ARGB8888);
  } catch (const PlatformError&) {
    return std::nullopt;
  }
  zwlr_screencopy_frame_v1_copy(frame.get(), buffer->Buffer());
  // This wait has five seconds of its own, on top of the first one's.
  if (!WaitUntil(connection, [&] { return copy.ready || copy.failed; }) || copy.failed) {
    return std::nullopt;
  }
  formats::PixelBuffer picture{copy.width, copy.height, {}};
  picture.pixels.resize(static_cast<std::size_t>(copy.width) * copy.height);
  const std::span<const std::uint32_t> from = buffer->Pixels();
  for (int y = 0; y < copy.height; ++y) {
    // In a picture sent bottom up, 1080 rows high, row 0 of the result comes from row 1079.
    const int row = copy.yInverted ? copy.height - 1 - y : y;
    // XRGB leaves the top byte undefined, so it is set to opaque: 0x00336699 becomes 0xff336699.
    std::transform(from.begin() + static_cast<std::ptrdiff_t>(row) * copy.width,
                   from.begin() + static_cast<std::ptrdiff_t>(row + 1) * copy.width,
                   picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * copy.width,
                   [](std::uint32_t pixel) { return pixel | 0xff000000u; });
  }
  return picture;
}

}  // namespace riddled::platform::wayland
