// The connection's check of the compositor's globals, against a compositor of the test's own
// that offers only the globals each case names, against one that never answers, and with none.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wayland-server.h>

#include <filesystem>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/wayland/WaylandConnection.h"
#include "tests/support/MuteSocket.h"

namespace riddled::platform::wayland {
namespace {

using namespace std::chrono_literals;

// Only the name is looked at, and the client sends nothing to what it binds: an interface with no
// requests or events will do for any global.
struct FakeInterface {
  // The interface keeps a bare pointer into name_, so name_ is declared first to be built first,
  // and the object must stay where it is: a copy or move would leave interface_ pointing at the
  // old string.
  explicit FakeInterface(std::string name)
      : name_(std::move(name)), interface_{name_.c_str(), 1, 0, nullptr, 0, nullptr} {}
  std::string name_;
  wl_interface interface_;
};

// A fresh directory for one test, removed with all it holds at the end; mkdtemp writes the unique
// name over the X's in the pattern.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "riddled-wl.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A compositor on a thread, offering the given globals at XDG_RUNTIME_DIR/riddled-test-0.
class Compositor {
 public:
  Compositor(const Folder& runtime, const std::vector<std::string>& globals)
      : display_(wl_display_create()) {
    // Each global holds the address of its list element as interface and as bind data, which a
    // list keeps valid while it grows.
    for (const std::string& name : globals) interfaces_.emplace_back(name);
    for (FakeInterface& fake : interfaces_) {
      wl_global_create(display_, &fake.interface_, 1, &fake.interface_, &BindFake);
    }
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // The socket is made under XDG_RUNTIME_DIR, so that is set first; it listens before the thread
    // starts, so a client may connect at once.
    wl_display_add_socket(display_, "riddled-test-0");
    setenv("WAYLAND_DISPLAY", "riddled-test-0", 1);
    loop_ = std::thread([this] { wl_display_run(display_); });
  }
  static void BindFake(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource_create(client, static_cast<const wl_interface*>(data), static_cast<int>(version),
                       id);
  }
  ~Compositor() {
    wl_display_terminate(display_);
    // The display is destroyed only once its loop has ended, and its clients go before it.
    loop_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }

 private:
  wl_display* display_;
  std::list<FakeInterface> interfaces_;
  std::thread loop_;
};

// Puts the three outcomes into one string to compare: no connection, a PlatformError's reason, or
// success. The connection is a temporary that ends with the condition.
std::string Check() {
  try {
    if (!WaylandConnection::Connect(500ms)) {
      return "(no compositor)";
    }
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.What(), "failed to open the display");
    return error.Why();
  }
  return "(passed)";
}

TEST(WaylandCompositor, NamesWhatTheCompositorLacks) {
  const struct {
    const char* name;
    std::vector<std::string> globals;
    std::string why;
  } cases[] = {
      {"everything",
       {"wl_compositor", "wl_shm", "xdg_wm_base", "wl_seat", "wl_output"},
       "(passed)"},
      {"no seat, as Weston's headless back end",
       {"wl_compositor", "wl_shm", "xdg_wm_base"},
       "the Wayland compositor does not offer wl_seat (it has no keyboard or pointer), which the "
       "window needs"},
      {"no desktop windows or shared memory",
       {"wl_compositor", "wl_seat"},
       "the Wayland compositor does not offer wl_shm, xdg_wm_base, which the window needs"},
  };
  // The last two cases also leave out wl_output, yet the expected reason does not name it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder runtime;
    // Declared after the folder, so the compositor is gone before its socket's directory is
    // removed.
    Compositor compositor(runtime, c.globals);
    EXPECT_EQ(Check(), c.why);
  }
}

TEST(WaylandCompositor, GivesUpOnACompositorThatNeverAnswers) {
  Folder runtime;
  const test::MuteSocket mute(runtime.Path() / "mute-0");
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  setenv("WAYLAND_DISPLAY", "mute-0", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Check(), "the Wayland compositor did not answer within 500 ms");
  // Six times the 500 ms limit leaves room for a slow machine but still catches an endless wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(WaylandCompositor, LeavesTheChoiceToTheCallerWhenThereIsNoCompositor) {
  Folder runtime;
  // Both variables are set so that the search stays in this empty folder, away from a running
  // desktop's compositor.
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  setenv("WAYLAND_DISPLAY", "nobody-here-0", 1);
  EXPECT_EQ(Check(), "(no compositor)");
}

}  // namespace
}  // namespace riddled::platform::wayland
