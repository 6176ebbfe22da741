// One test's screen: its own X server, the patterned desktop, and the picture of it taken
// before the program starts, with the steps every test takes against the running program.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/RgbImage.h"
#include "tests/support/RiddledProcess.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/ScreenProbe.h"
#include "tests/support/XServer.h"

namespace riddled::test {

class TestDesktop {
 public:
  // paint: lay the patterned desktop and take the "before" picture; without it the screen is
  // whatever the server starts with.
  explicit TestDesktop(const XServerOptions& options, bool paint = true);

  const XServer& Server() const { return server_; }
  const ScreenProbe& Probe() const { return probe_; }
  // The desktop as it was before the program started.
  const RgbImage& Before() const { return before_; }

  // Options that start the program on this screen.
  RiddledOptions Riddled() const;

  // The display scale the program is expected to lay itself out at (Xft.dpi / 96 on X11, the
  // DPI / 96 under Wine): the credit box and the holes of the steps below follow it.
  void SetScale(float scale) { scale_ = scale; }
  float Scale() const { return scale_; }

  // Waits until the program's window covers the whole screen and shows the credit line in
  // `credit` (by default its box at the scale set), and puts that picture of the screen in
  // *shown.
  ::testing::AssertionResult WaitUntilFrozen(RiddledProcess& riddled, RgbImage* shown = nullptr,
                                             std::optional<PixelRect> credit = std::nullopt);

  // What the screen should show from now on: the frozen desktop with the holes shot so far.
  RgbImage& Expected() { return expected_; }
  // Presses at (x, y), adds the hole there to Expected() and waits until the screen shows it.
  // The next press must wait for this: presses that come while a shot is under way are lost.
  ::testing::AssertionResult Shoot(int x, int y, unsigned button = 1);
  // Waits until the screen outside the credit box is `expected`, and still is a moment later.
  ::testing::AssertionResult WaitForScreen(const RgbImage& expected);
  // Waits until two pictures a while apart agree, and returns the last.
  RgbImage WaitUntilStill();

  // Presses the chord (Escape by default) and waits a few seconds for the program to end.
  std::optional<int> PressAndWaitForExit(RiddledProcess& riddled,
                                         const std::vector<std::string>& keys = {"Escape"});

 private:
  XServer server_;
  ScreenProbe probe_;
  RgbImage before_;
  RgbImage expected_;
  float scale_ = 1;
};

// The program's stderr, for failure messages.
std::string Describe(const RiddledProcess& riddled);

}  // namespace riddled::test
