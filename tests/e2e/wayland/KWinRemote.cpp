// A test's hands and eyes on a KWin session, driven by lines on standard input:
//
//   riddled_kwin_remote
//   move X Y          puts the pointer at (X, Y) of the layout
//   click             presses and releases the left button
//   key CODE          presses and releases a key, by its Linux input code (1 is Escape)
//   shot FILE         writes a PNG of the screen, without the pointer
//   shot-pointer FILE the same with the pointer drawn in
//   shot-output NAME FILE  writes a PNG of one output (its name as KWin gives it, "Virtual-1"),
//                     in that output's own pixels, without the pointer
//   portal-shot FILE  writes a PNG of the screen as the screenshot portal gives it
//   wait-blue X Y     takes screenshots until the pixel at (X, Y) is pure blue, the credit's
//                     colour, and answers "ok MS", the milliseconds since the line was read
//                     (an error after 20 s)
//
// Each line is answered with "ok" once KWin has taken it, or "error: ..." if it could not be.
// Input goes through KWin's fake-input protocol, the screen comes from KWin's ScreenShot2: KWin
// offers both to any client when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 and
// KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "fake-input-client.h"
#include "platform/PlatformError.h"
#include "platform/portal/KWinScreenshot.h"
#include "platform/portal/ScreenshotFile.h"
#include "platform/portal/ScreenshotPortal.h"
#include "tests/support/WaylandSupport.h"

namespace {

struct WaylandDeleter {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
  void operator()(org_kde_kwin_fake_input* input) const { org_kde_kwin_fake_input_destroy(input); }
};

using FakeInput = std::unique_ptr<org_kde_kwin_fake_input, WaylandDeleter>;

void registry_handle_global(void* data, wl_registry* registry, std::uint32_t name,
                            const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    static_cast<FakeInput*>(data)->reset(static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4)));
  }
}
void registry_handle_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{registry_handle_global, registry_handle_global_remove};

}  // namespace

int main() {
  std::unique_ptr<wl_display, WaylandDeleter> display(wl_display_connect(nullptr));
  if (!display) {
    std::fprintf(stderr, "kwin remote: no Wayland display\n");
    return 1;
  }
  FakeInput input;
  std::unique_ptr<wl_registry, WaylandDeleter> registry(wl_display_get_registry(display.get()));
  wl_registry_add_listener(registry.get(), &kRegistryListener, &input);
  wl_display_roundtrip(display.get());
  if (!input) {
    std::fprintf(stderr, "kwin remote: KWin offers no fake input (version 4)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(input.get(), "riddled tests", "drives the tests");
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    bool done = true;
    if (command == "move") {
      double x = 0;
      double y = 0;
      words >> x >> y;
      org_kde_kwin_fake_input_pointer_motion_absolute(input.get(), wl_fixed_from_double(x),
                                                      wl_fixed_from_double(y));
    } else if (command == "click") {
      org_kde_kwin_fake_input_button(input.get(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
      org_kde_kwin_fake_input_button(input.get(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (command == "key") {
      unsigned code = 0;
      words >> code;
      org_kde_kwin_fake_input_keyboard_key(input.get(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
      org_kde_kwin_fake_input_keyboard_key(input.get(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (command == "shot" || command == "shot-pointer") {
      std::string file;
      words >> file;
      try {
        riddled::test::WritePng(
            file, riddled::platform::portal::CaptureKWinWorkspace({}, command == "shot-pointer"));
        done = true;
      } catch (const riddled::platform::PlatformError& error) {
        std::fprintf(stderr, "kwin-remote: %s\n", error.what());
        done = false;
      }
    } else if (command == "shot-output") {
      std::string output;
      std::string file;
      words >> output >> file;
      try {
        riddled::test::WritePng(file, riddled::platform::portal::CaptureKWinScreen(output));
      } catch (const riddled::platform::PlatformError& error) {
        std::fprintf(stderr, "kwin-remote: %s\n", error.what());
        done = false;
      }
    } else if (command == "wait-blue") {
      const auto start = std::chrono::steady_clock::now();
      int x = 0;
      int y = 0;
      words >> x >> y;
      bool blue = false;
      while (!blue && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        try {
          const auto image = riddled::platform::portal::CaptureKWinWorkspace();
          blue = (image.pixels[static_cast<std::size_t>(y) * image.width + x] & 0xffffff) == 0xff;
        } catch (const riddled::platform::PlatformError&) {
          // Not yet: KWin may still be starting its service.
        }
      }
      riddled::test::AnswerWaited(start);
      continue;
    } else if (command == "portal-shot") {
      std::string file;
      words >> file;
      try {
        const auto bytes = riddled::platform::portal::TakeScreenshotFile(
            riddled::platform::portal::RequestScreenshotUri());
        riddled::test::WritePng(file, riddled::platform::portal::DecodePng(bytes));
      } catch (const std::exception&) {
        done = false;
      }
    } else {
      done = false;
    }
    wl_display_roundtrip(display.get());
    std::cout << (done ? "ok" : "error: " + line) << std::endl;
  }
  return 0;
}
