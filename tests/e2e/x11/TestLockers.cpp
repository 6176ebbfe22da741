// The screen saver and the screen lockers Debian ships always win over the frozen picture: the
// program ends as after Escape and lets go, and the locker then holds the keyboard with nothing
// of the picture above its window. A window that keeps raising itself over it ends it too,
// without a raise war.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/x11/X11Handles.h"
#include "tests/support/OtherClient.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessStats.h"
#include "tests/support/TestDesktop.h"

// After GoogleTest's headers, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace riddled::test {
namespace {

enum class Locker { Nothing, I3lock, Slock, Xsecurelock };

const char* NameOf(Locker locker) {
  switch (locker) {
    case Locker::Nothing:
      return "none";
    case Locker::I3lock:
      return "i3lock";
    case Locker::Slock:
      return "slock";
    case Locker::Xsecurelock:
      return "xsecurelock";
  }
  return "?";
}

void PrintTo(Locker locker, std::ostream* out) { *out << NameOf(locker); }

// i3lock's colour, which it fills the whole screen with.
constexpr std::uint32_t kI3lockColour = 0x204060;

// The locker's command line, as a user's configuration gives it. slock is installed setgid, which
// these machines refuse to exec (no new privileges): a copy without the bit runs.
std::vector<std::string> LockerCommand(Locker locker, const std::filesystem::path& folder) {
  switch (locker) {
    case Locker::I3lock:
      return {"i3lock", "--nofork", "--color=204060"};
    case Locker::Slock: {
      const std::filesystem::path copy = folder / "slock";
      std::filesystem::copy_file(FindProgram("slock"), copy,
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::permissions(
          copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
      return {copy.string()};
    }
    case Locker::Xsecurelock:
      return {"xsecurelock"};
    case Locker::Nothing:
      break;
  }
  return {};
}

ChildOptions OnDisplay(const XServer& server, const TempDir& home, std::vector<std::string> argv) {
  ChildOptions options;
  options.argv = std::move(argv);
  options.environment = {"PATH=/usr/bin:/bin", "DISPLAY=" + server.DisplayName(),
                         "HOME=" + home.Path().string(),
                         // xsecurelock would otherwise cover the compositor's overlay, which
                         // Xvfb's Composite extension offers with no compositor to draw it.
                         "XSECURELOCK_NO_COMPOSITE=1"};
  options.stderrFile =
      home.Path() / (std::filesystem::path(options.argv[0]).filename().string() + ".log");
  return options;
}

// Whether the screen shows the locker's window alone: one colour everywhere, none of the frozen
// desktop's pattern.
::testing::AssertionResult ShowsOnlyTheLocker(TestDesktop& desktop, Locker locker) {
  const RgbImage screen = desktop.Probe().Screen();
  const std::uint32_t first = screen.At(0, 0);
  for (std::uint32_t pixel : screen.pixels) {
    if (pixel != first) {
      return ::testing::AssertionFailure()
             << "the screen is not one colour: it has " << std::hex << first << " and " << pixel;
    }
  }
  if (locker == Locker::I3lock && first != kI3lockColour) {
    return ::testing::AssertionFailure()
           << "the screen is " << std::hex << first << ", not i3lock's " << kI3lockColour;
  }
  return ::testing::AssertionSuccess();
}

// After the program ended: the locker holds the keyboard, the whole screen is its window's, and
// it has not given up.
void ExpectLocked(TestDesktop& desktop, Locker locker, ChildProcess& process) {
  OtherClient other(desktop.Server().DisplayName());
  EXPECT_TRUE(WaitUntil([&] { return other.KeyboardHeldElsewhere(); }))
      << NameOf(locker) << " never took the keyboard";
  EXPECT_TRUE(WaitUntil([&] { return ShowsOnlyTheLocker(desktop, locker); }))
      << ShowsOnlyTheLocker(desktop, locker).message();
  EXPECT_TRUE(process.Running()) << NameOf(locker) << " gave up";
  EXPECT_TRUE(other.KeyboardHeldElsewhere());
}

class StartedWhileUp : public ::testing::TestWithParam<Locker> {};

// A locker started by a timer of its own (xautolock) or by a script while the picture is shown.
TEST_P(StartedWhileUp, TheLockerLocks) {
  TestDesktop desktop({});
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  TempDir home("riddled-e2e-locker");
  ChildProcess locker(OnDisplay(desktop.Server(), home, LockerCommand(GetParam(), home.Path())));
  EXPECT_EQ(riddled.WaitForExit(10s), 0) << Describe(riddled);
  ExpectLocked(desktop, GetParam(), locker);
}

INSTANTIATE_TEST_SUITE_P(Lockers, StartedWhileUp,
                         ::testing::Values(Locker::I3lock, Locker::Slock, Locker::Xsecurelock),
                         [](const auto& test) { return std::string(NameOf(test.param)); });

// The X screen saver's state, through the MIT-SCREEN-SAVER extension.
bool SaverOn(_XDisplay* display) {
  XScreenSaverInfo info{};
  return XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info) &&
         info.state == ScreenSaverOn;
}

class SaverTimeout : public ::testing::TestWithParam<Locker> {};

// The saver's timeout comes while the picture is shown: the saver turns on, and xss-lock starts
// the user's locker on it, as a session's autostart sets it up.
TEST_P(SaverTimeout, TheSaverTurnsOnAndTheLockerLocks) {
  TestDesktop desktop({});
  TempDir home("riddled-e2e-saver");
  ChildProcess xset(OnDisplay(desktop.Server(), home, {"xset", "s", "3", "3"}));
  ASSERT_EQ(xset.WaitForExit(10s), 0);
  std::unique_ptr<ChildProcess> xssLock;
  if (GetParam() != Locker::Nothing) {
    std::vector<std::string> argv{"xss-lock", "--"};
    for (std::string& word : LockerCommand(GetParam(), home.Path())) {
      argv.push_back(std::move(word));
    }
    xssLock = std::make_unique<ChildProcess>(OnDisplay(desktop.Server(), home, argv));
  }
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  EXPECT_EQ(riddled.WaitForExit(15s), 0) << Describe(riddled);
  if (GetParam() == Locker::Nothing) {
    EXPECT_TRUE(WaitUntil([&] { return SaverOn(desktop.Probe().Native()); }))
        << "the saver never turned on";
    return;
  }
  // The saver's blank picture goes, as it would with the user's first move, and leaves the
  // locker's window. xss-lock without logind ends after starting the locker (an assertion of
  // its own), which goes on without it.
  OtherClient other(desktop.Server().DisplayName());
  ASSERT_TRUE(WaitUntil([&] { return other.KeyboardHeldElsewhere(); }))
      << NameOf(GetParam()) << " never took the keyboard";
  XForceScreenSaver(desktop.Probe().Native(), ScreenSaverReset);
  XSync(desktop.Probe().Native(), False);
  EXPECT_TRUE(WaitUntil([&] { return ShowsOnlyTheLocker(desktop, GetParam()); }))
      << ShowsOnlyTheLocker(desktop, GetParam()).message();
  EXPECT_TRUE(other.KeyboardHeldElsewhere());
}

INSTANTIATE_TEST_SUITE_P(Lockers, SaverTimeout,
                         ::testing::Values(Locker::Nothing, Locker::I3lock, Locker::Slock,
                                           Locker::Xsecurelock),
                         [](const auto& test) { return std::string(NameOf(test.param)); });

// Another program's ordinary window over the whole screen that raises itself whenever anything
// covers it, on a thread and a connection of its own, as an "always on top" window of a
// careless program does.
class SelfRaiser {
 public:
  SelfRaiser(const std::string& displayName, const PixelRect& area)
      : display_(XOpenDisplay(displayName.c_str())) {
    if (!display_) {
      throw std::runtime_error("SelfRaiser: cannot open " + displayName);
    }
    Display* display = display_.get();
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), area.x, area.y,
                                  static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), 0, 0, 0x708090);
    XSelectInput(display, window_, VisibilityChangeMask);
    XMapRaised(display, window_);
    XFlush(display);
    thread_ = std::thread([this] { Run(); });
  }
  ~SelfRaiser() {
    stop_ = true;
    thread_.join();
  }
  SelfRaiser(const SelfRaiser&) = delete;
  SelfRaiser& operator=(const SelfRaiser&) = delete;

  long Ticks() const { return CpuTicks("/proc/self/task/" + std::to_string(tid_) + "/stat"); }
  int Raises() const { return raises_; }

 private:
  void Run() {
    tid_ = static_cast<pid_t>(syscall(SYS_gettid));
    Display* display = display_.get();
    pollfd waiting{ConnectionNumber(display), POLLIN, 0};
    while (!stop_) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured) {
          XRaiseWindow(display, window_);
          XFlush(display);
          ++raises_;
        }
      }
      poll(&waiting, 1, 50);
    }
  }

  platform::x11::DisplayHandle display_;
  ::Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<pid_t> tid_{0};
  std::atomic<int> raises_{0};
  std::thread thread_;
};

// A window that keeps raising itself over the picture: the program raises itself again a few
// times at most, then gives the screen up, and the three programs come to rest at once.
TEST(RaiseWar, IsNotFoughtTheProgramEnds) {
  TestDesktop desktop({});
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  const long serverBefore = ProcessTicks(desktop.Server().Pid());
  long riddledTicks = ProcessTicks(riddled.Pid());
  SelfRaiser raiser(desktop.Server().DisplayName(),
                    {0, 0, desktop.Probe().Width(), desktop.Probe().Height()});
  const long raiserBefore = raiser.Ticks();
  // Over the next three seconds, in which a war without end would keep a core or two busy.
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    if (riddled.Running()) {
      riddledTicks = ProcessTicks(riddled.Pid());
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(riddled.WaitForExit(0ms), 0) << Describe(riddled);
  const long ticks = (ProcessTicks(desktop.Server().Pid()) - serverBefore) +
                     (raiser.Ticks() - raiserBefore) + riddledTicks;
  // A fifth of one core over the three seconds, shared by all three: a war takes ten times that.
  EXPECT_LT(ticks, sysconf(_SC_CLK_TCK) * 3 / 5)
      << "CPU ticks of the server, the raising program and riddled; " << raiser.Raises()
      << " raises by the other program";
  EXPECT_LT(raiser.Raises(), 20);
}

}  // namespace
}  // namespace riddled::test
