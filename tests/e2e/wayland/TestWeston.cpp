// riddled on Weston's headless back end, a compositor without a seat (no keyboard, no pointer):
// one line and exit 1 before SDL's video start, which would crash there. Weston is started by
// the test, in a runtime folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/WaylandSupport.h"

namespace riddled::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Weston, WithoutASeatStopsWithOneLine) {
  if (!fs::exists("/usr/bin/weston")) {
    if (std::getenv("RIDDLED_REQUIRE_WAYLAND")) FAIL() << "weston is not installed";
    GTEST_SKIP() << "weston is not installed (scripts/packages/wayland.txt)";
  }
  TempDir runtime;
  fs::permissions(runtime.Path(), fs::perms::owner_all);
  const std::string session = "XDG_RUNTIME_DIR=" + runtime.Path().string();
  Process weston({"/usr/bin/weston", "--backend=headless-backend.so", "--socket=riddled-weston",
                  "--idle-time=0", "--no-config"},
                 {session});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(runtime.Path() / "riddled-weston"); }, 20s))
      << weston.Errors();
  Process riddled({RIDDLED_BINARY},
                  {session, "WAYLAND_DISPLAY=riddled-weston", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(riddled.WaitFor(20s), 1);
  EXPECT_EQ(riddled.Errors(),
            "riddled: failed to open the display: the Wayland compositor does not offer wl_seat "
            "(it has no keyboard or pointer), which the window needs\n");
}

}  // namespace
}  // namespace riddled::test
