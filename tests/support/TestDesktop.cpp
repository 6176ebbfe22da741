// One test's screen: its own X server, the patterned desktop, and the picture of it taken
// before the program starts, with the steps every test takes against the running program.
#include "tests/support/TestDesktop.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/DesktopScene.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/Screenshot.h"

namespace riddled::test {

namespace {

// The credit line's letters cover a few hundred of the box's pixels in full blue.
constexpr int kEnoughBlue = 100;

}  // namespace

// Brings up a screen for one test and compares it with a picture that is kept in step with what
// the program should have drawn. The constructor takes the picture before the program starts;
// WaitUntilFrozen then waits for the program to cover the screen, and each Shoot clicks, stamps
// the same hole into the expected picture and waits for the two to agree. Failed waits of these
// kinds save screenshots, and a program that didn't freeze the screen also has its stderr quoted
// through Describe.
std::string Describe(const RiddledProcess& riddled) {
  std::string text = "riddled's stderr:";
  for (const std::string& line : riddled.StderrLines()) {
    text += "\n  " + line;
  }
  return text;
}

// The server is declared before the probe and so starts first, which the probe's connection needs.
TestDesktop::TestDesktop(const XServerOptions& options, bool paint)
    : server_(options), probe_(server_.DisplayName()) {
  SceneOptions scene;
  scene.desktopWindow = options.windowManager == WindowManager::Kwin ||
                        options.windowManager == WindowManager::Mutter;
  if (Composites(options.windowManager)) {
    scene.still = 500ms;
  }
  before_ = paint ? PaintDesktop(probe_, scene) : probe_.Screen();
  // No holes yet: the expected picture starts as the desktop itself and gathers them in Shoot.
  expected_ = before_;
}

RiddledOptions TestDesktop::Riddled() const {
  RiddledOptions options;
  options.display = server_.DisplayName();
  return options;
}

::testing::AssertionResult TestDesktop::WaitUntilFrozen(RiddledProcess& riddled, RgbImage* shown,
                                                        std::optional<PixelRect> credit) {
  const PixelRect whole{0, 0, probe_.Width(), probe_.Height()};
  std::string state = "no window of riddled's was mapped";
  RgbImage screen;
  // Each try records in state why it failed, so that a timeout can report the last reason.
  const bool frozen = WaitUntil([&] {
    if (!riddled.Running()) {
      // 134 is an abort (glibc's heap checks among others), 139 a segmentation fault.
      const std::optional<int> status = riddled.WaitForExit(0ms);
      state = "riddled ended with status " + (status ? std::to_string(*status) : "?");
      // True only stops the waiting early; the check of Running() after the loop turns it into a
      // failure.
      return true;
    }
    // One window over the whole screen, or one on each monitor, side by side.
    const std::vector<XWindowId> windows = probe_.ViewableWindowsOf(riddled.Pid());
    if (windows.empty()) {
      return false;
    }
    // The bounds start inside out, so that the first window sets all four.
    int left = whole.width;
    int top = whole.height;
    int right = 0;
    int bottom = 0;
    long long area = 0;
    std::string places;
    for (XWindowId window : windows) {
      const PixelRect rect = probe_.RectOnScreen(window);
      left = std::min(left, rect.x);
      top = std::min(top, rect.y);
      right = std::max(right, rect.x + rect.width);
      bottom = std::max(bottom, rect.y + rect.height);
      area += static_cast<long long>(rect.width) * rect.height;
      places += (places.empty() ? "" : ", ") + std::to_string(rect.width) + "x" +
                std::to_string(rect.height) + " at (" + std::to_string(rect.x) + "," +
                std::to_string(rect.y) + ")";
    }
    // The bounds alone would miss a gap. On a 1600x600 screen, windows 700 wide at x 0 and x 900
    // reach every edge, but their area is 840000 of 960000 pixels.
    if (left != whole.x || top != whole.y || right != whole.width || bottom != whole.height ||
        area < static_cast<long long>(whole.width) * whole.height) {
      state = "riddled's windows are " + places + ", not over the whole screen";
      return false;
    }
    screen = probe_.Screen();
    state = "riddled's window covers the screen but shows no credit line";
    // Windows can be mapped before they are painted, so the credit line's blue is what shows that
    // the program has drawn.
    return BluePixelsIn(screen, credit.value_or(CreditBox(scale_))) >= kEnoughBlue;
  });
  // Running() is asked again because the program may have ended after its last picture was taken.
  if (!frozen || !riddled.Running()) {
    SaveScreenshot(probe_.Screen(), "not-frozen");
    return ::testing::AssertionFailure() << state << "\n" << Describe(riddled);
  }
  if (shown) {
    *shown = std::move(screen);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TestDesktop::WaitForScreen(const RgbImage& expected) {
  ::testing::AssertionResult last = ::testing::AssertionFailure();
  RgbImage screen;
  auto matches = [&] {
    // Kept outside the lambda, so that on failure the saved picture is the one last compared.
    screen = probe_.Screen();
    last = SameOutside(screen, expected, CreditBox(scale_));
    return static_cast<bool>(last);
  };
  // Seen once is not enough: it must not be painted over again straight away.
  if (WaitUntil(matches) && (std::this_thread::sleep_for(100ms), matches())) {
    return ::testing::AssertionSuccess();
  }
  SaveScreenshot(screen, "shown");
  SaveScreenshot(expected, "expected");
  return last;
}

::testing::AssertionResult TestDesktop::Shoot(int x, int y, unsigned button) {
  probe_.Click(x, y, button);
  // The hole stays in the expected picture even if the wait fails, so later comparisons still ask
  // for it.
  StampHole(expected_, x, y, scale_);
  ::testing::AssertionResult shown = WaitForScreen(expected_);
  if (!shown) {
    shown << "\nafter a press of button " << button << " at (" << x << "," << y << ")";
  }
  return shown;
}

RgbImage TestDesktop::WaitUntilStill() {
  RgbImage last;
  WaitUntil(
      [&] {
        RgbImage now = probe_.Screen();
        // The first try compares with a default-made picture, so a real one needs a second try to
        // be confirmed. If the screen never settles, the latest picture is returned all the same.
        const bool same = now == last;
        last = std::move(now);
        return same;
      },
      kPatience, 300ms);
  return last;
}

std::optional<int> TestDesktop::PressAndWaitForExit(RiddledProcess& riddled,
                                                    const std::vector<std::string>& keys) {
  // The keys go to the X server, not to the process; riddled is used only for the wait.
  probe_.PressKeys(keys);
  return riddled.WaitForExit(5s);
}

}  // namespace riddled::test
