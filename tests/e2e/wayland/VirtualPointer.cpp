// A test pointer for a wlroots compositor: one long-lived virtual pointer (short-lived ones
// lose their events), driven by lines on standard input.
//
//   riddled_virtual_pointer WIDTH HEIGHT
//   move X Y   puts the pointer at (X, Y) of a WIDTH x HEIGHT layout
//   click      presses and releases the left button
// Each line is answered with "ok" once the compositor has taken it.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "virtual-pointer-v1-client.h"

namespace {

// One type serves as the deleter of every unique_ptr here, the overload chosen by the pointer's
// type. main declares the display first, so it is disconnected last, after the objects that live
// on its connection.
struct WaylandDeleter {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
  void operator()(zwlr_virtual_pointer_manager_v1* manager) const {
    zwlr_virtual_pointer_manager_v1_destroy(manager);
  }
  void operator()(zwlr_virtual_pointer_v1* pointer) const {
    zwlr_virtual_pointer_v1_destroy(pointer);
  }
};

// Runs inside main's first roundtrip, once for each global the compositor announces; `data` is the
// address of main's `manager`, which stays null if no name matches.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    auto& manager =
        *static_cast<std::unique_ptr<zwlr_virtual_pointer_manager_v1, WaylandDeleter>*>(data);
    manager.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1)));
  }
}
// Does nothing, but must exist: libwayland aborts when an event arrives whose listener entry is
// null.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{Global, GlobalRemove};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const auto width = static_cast<std::uint32_t>(std::stoul(argv[1]));
  const auto height = static_cast<std::uint32_t>(std::stoul(argv[2]));
  std::unique_ptr<wl_display, WaylandDeleter> display(wl_display_connect(nullptr));
  if (!display) {
    std::fprintf(stderr, "virtual pointer: no Wayland display\n");
    return 1;
  }
  std::unique_ptr<zwlr_virtual_pointer_manager_v1, WaylandDeleter> manager;
  std::unique_ptr<wl_registry, WaylandDeleter> registry(wl_display_get_registry(display.get()));
  // Set before the roundtrip, as events dispatched to an object without a listener are dropped.
  wl_registry_add_listener(registry.get(), &kRegistryListener, &manager);
  // Returns once the compositor has answered everything sent so far, so a manager still null
  // afterwards was not offered.
  wl_display_roundtrip(display.get());
  if (!manager) {
    std::fprintf(stderr, "virtual pointer: the compositor has no virtual pointers\n");
    return 1;
  }
  std::unique_ptr<zwlr_virtual_pointer_v1, WaylandDeleter> pointer(
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager.get(), nullptr));
  // A plain counter stands in for a clock: a move and then a click are stamped 1, 2 and 3.
  std::uint32_t time = 1;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move") {
      std::uint32_t x = 0;
      std::uint32_t y = 0;
      words >> x >> y;
      // The position is a fraction of the given extent: x = 640 with WIDTH 1280 is halfway across.
      zwlr_virtual_pointer_v1_motion_absolute(pointer.get(), time++, x, y, width, height);
      zwlr_virtual_pointer_v1_frame(pointer.get());
    } else if (command == "click") {
      zwlr_virtual_pointer_v1_button(pointer.get(), time++, BTN_LEFT,
                                     WL_POINTER_BUTTON_STATE_PRESSED);
      // The press gets a frame of its own, so that it and the release count as two separate
      // events.
      zwlr_virtual_pointer_v1_frame(pointer.get());
      zwlr_virtual_pointer_v1_button(pointer.get(), time++, BTN_LEFT,
                                     WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer.get());
    }
    // Sends the buffered requests and waits until the compositor has processed them, which is what
    // "ok" promises.
    if (wl_display_roundtrip(display.get()) < 0) {
      std::fprintf(stderr, "virtual pointer: the compositor went away\n");
      return 1;
    }
    // endl flushes; in a pipe's buffer the answer would leave a waiting reader stuck.
    std::cout << "ok" << std::endl;
  }
  return 0;
}
