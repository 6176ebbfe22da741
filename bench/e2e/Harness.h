// What the end-to-end benchmark's modes share: the screen they watch, starting the programs,
// timing shots, and the figures they print.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScreenProbe.h"

namespace riddled::bench {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start, Clock::time_point end = Clock::now());
void SleepMs(double ms);

// Nearest rank: the smallest value with at least `fraction` of the values at or below it; -1
// for none.
double Percentile(std::vector<double> values, double fraction);
double Median(const std::vector<double>& values);

// One figure, "key value", on standard output, where bench/run collects it.
void Report(const std::string& key, double value);

// The tests' own connection to the X server under test (DISPLAY).
class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  const test::ScreenProbe& Probe() const { return probe_; }
  int Width() const { return probe_.Width(); }
  int Height() const { return probe_.Height(); }

  // The pixel as the screen shows it now, 0xRRGGBB; a round trip to the server.
  std::uint32_t Pixel(int x, int y) const { return probe_.Screen({x, y, 1, 1}).At(0, 0); }

  // Counts the pure-blue pixels of a rectangle: the credit line is drawn in (0, 0, 255).
  int BluePixels(const test::PixelRect& area) const;

  // Paints a small square onto the desktop itself; windows above it hide it.
  void PaintMarker(int x, int y, std::uint32_t colour) const;

  void MovePointer(int x, int y) const { probe_.MovePointer(x, y); }
  void Button(bool down) const { probe_.Button(1, down); }
  void Key(const std::string& keysym) const { probe_.PressKeys({keysym}); }
  void Sync() const;

 private:
  test::ScreenProbe probe_;
  ::Window root_ = 0;
  GC gc_ = nullptr;  // for the marker
};

// Starts a program with the harness's environment and `changes`; its output is the harness's.
// The child inherits the affinity it is started with: the harness lends it the cores named
// "first-last" in RIDDLED_BENCH_CHILD_CORES for the moment of the start, and keeps its own.
std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& changes);

std::optional<int> WaitMs(test::ChildProcess& child, int timeoutMs);

// The credit line's blue pixels in its corner of the screen, and how many show it is up.
int CreditPixels(const Screen& screen);
inline constexpr int kCreditShown = 100;

// Waits until the program's first frame is up: the credit line is on screen.
bool WaitForCredit(const Screen& screen, double timeoutMs);

// A press held for 100 ms, as a hand clicks; returns when the press went out.
Clock::time_point Click(const Screen& screen);

// Press to hole: presses button 1 at (x, y) and waits until the pixel there changes (the desktop
// there is never black; the middle of a hole is). -1 when nothing changed within a second.
double TimeShot(const Screen& screen, int x, int y);

// Shots on a grid clear of the credit line, each where the desktop is not black, timed to the
// hole on screen, with the CPU the program spent on them (each bang included: the CPU is read
// once the last one has ended). Reported with the figures' prefix.
void RunShots(const Screen& screen, const test::ChildProcess& child, int shots,
              const std::string& prefix);

// The modes, one file each.
int RunLaunch(const std::string& riddled, const std::string& floor, bool withBaseline, int runs,
              const std::string& workDir);
int RunSession(const std::string& riddled, int shots, int bangs, double idleMs,
               const std::string& workDir);
int RunRest(const std::string& riddled, const std::string& driver, int bangs, double idleMs,
            double restMs, const std::string& workDir);
int RunFloorSession(const std::string& floor, int shots);

}  // namespace riddled::bench
