// Launch to painted: riddled, the floor program and scrot + feh, started in turn, each timed
// from its start to its frozen picture on the screen, with the first shot's hole after it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/e2e/Harness.h"
#include "tests/support/ProcessStats.h"

namespace riddled::bench {

namespace {

// Where the launch marker sits: the bottom-right corner, which a top-down painter fills last.
struct MarkerPlace {
  int x;
  int y;
};
MarkerPlace MarkerOf(const Screen& screen) { return {screen.Width() - 12, screen.Height() - 12}; }

// Starts a program and returns the time from its start until the screen is covered by a frozen
// picture. The marker on the desktop changes colour every iteration; once a window covers it the
// screen stops changing there. The last change seen is the moment the frozen picture was drawn
// over the marker (before that the still-unpainted window may show the marker's last colour, and
// the picture shows the colour it was taken with, an older one). Where the frozen picture has a
// credit line, it is up only once the credit line is too: a first frame without it does not count.
struct Launch {
  double paintedMs = -1;
  long hwmKb = -1;
  int bluePixels = 0;
};

Launch MeasureLaunch(const Screen& screen, const test::ChildProcess& child, bool withCredit) {
  const MarkerPlace marker = MarkerOf(screen);
  std::uint32_t counter = 0x200000;
  std::uint32_t last = screen.Pixel(marker.x + 1, marker.y + 1);
  Clock::time_point lastChange = child.Started();
  std::optional<Clock::time_point> credit;
  bool changedAfterCover = false;
  Launch launch;
  while (MsSince(child.Started()) < 5000) {
    ++counter;
    screen.PaintMarker(marker.x, marker.y, counter);
    const std::uint32_t shown = screen.Pixel(marker.x + 1, marker.y + 1);
    auto now = Clock::now();
    if (shown != last) {
      last = shown;
      lastChange = now;
      changedAfterCover = shown != counter;
    }
    // Looked for once something covers the marker; a window appears all at once.
    if (withCredit && !credit && shown != counter && CreditPixels(screen) > kCreditShown) {
      credit = now = Clock::now();
    }
    // Covered and unchanged for long enough: the frozen picture is up.
    if (shown != counter && changedAfterCover && MsSince(lastChange, now) > 600 &&
        (!withCredit || credit)) {
      launch.paintedMs =
          MsSince(child.Started(), std::max(lastChange, credit.value_or(lastChange)));
      break;
    }
    SleepMs(0.25);
  }
  launch.hwmKb = test::PeakResidentKiB(child.Pid());
  launch.bluePixels = CreditPixels(screen);
  return launch;
}

// One program whose launch is timed: how it is started and what its frozen picture shows.
struct Contender {
  Contender(std::string name, std::vector<std::string> command, bool shows = true)
      : key(std::move(name)), argv(std::move(command)), withCredit(shows), shoots(shows) {}
  std::string key;  // the figures' prefix
  std::vector<std::string> argv;
  bool withCredit;  // its frozen picture has the credit line
  bool shoots;      // it answers a press with a hole
  std::vector<double> launches;
  std::vector<double> firstShots;
  long hwmKb = 0;
  int credit = 0;
};

}  // namespace

// Launch to painted for riddled, the floor program and (where asked) scrot + feh, in rounds that
// take each in turn so that all of them see the same machine load. Where a program shoots, the
// round ends with one shot a little after the picture is up, the launch's first.
int RunLaunch(const std::string& riddled, const std::string& floor, bool withBaseline, int runs,
              const std::string& workDir) {
  Screen screen;
  const std::string shot = workDir + "/s.png";
  std::vector<Contender> contenders;
  contenders.emplace_back("riddled", std::vector<std::string>{riddled});
  if (!floor.empty()) {
    contenders.emplace_back("floor", std::vector<std::string>{floor});
  }
  if (withBaseline) {
    // exec, so that the shell's id becomes feh's and its memory can be read.
    contenders.emplace_back(
        "baseline",
        std::vector<std::string>{"sh", "-c",
                                 "scrot -o '" + shot + "' && exec feh --fullscreen '" + shot + "'"},
        false);
  }
  std::vector<double> ratios;  // riddled against the floor, round by round
  for (int run = 0; run < runs; ++run) {
    std::vector<double> round;
    for (Contender& contender : contenders) {
      const std::unique_ptr<test::ChildProcess> child = Start(contender.argv, {});
      const Launch launch = MeasureLaunch(screen, *child, contender.withCredit);
      round.push_back(launch.paintedMs);
      if (launch.paintedMs >= 0) contender.launches.push_back(launch.paintedMs);
      contender.hwmKb = std::max(contender.hwmKb, launch.hwmKb);
      contender.credit = std::max(contender.credit, launch.bluePixels);
      if (contender.shoots && launch.paintedMs >= 0) {
        const double first = TimeShot(screen, screen.Width() / 2, screen.Height() / 2);
        if (first >= 0) contender.firstShots.push_back(first);
        SleepMs(50);
      }
      if (contender.withCredit) {
        screen.Key("Escape");
        if (!WaitMs(*child, 2000)) {
          std::fprintf(stderr, "%s did not end on Escape\n", contender.key.c_str());
        }
      } else {
        child->Stop(std::chrono::milliseconds(2000));
      }
      SleepMs(150);
    }
    if (contenders.size() > 1 && contenders[1].key == "floor" && round[0] > 0 && round[1] > 0) {
      ratios.push_back(round[0] / round[1]);
    }
  }
  bool complete = true;
  for (const Contender& contender : contenders) {
    const std::string& key = contender.key;
    Report("launch_" + key + "_runs", static_cast<double>(contender.launches.size()));
    Report("launch_" + key + "_ms", Median(contender.launches));
    Report("launch_" + key + "_min_ms", Percentile(contender.launches, 0));
    Report("launch_" + key + "_p95_ms", Percentile(contender.launches, 0.95));
    Report("hwm_launch_" + key + "_kb", static_cast<double>(contender.hwmKb));
    if (contender.withCredit) {
      Report("launch_" + key + "_credit_pixels", contender.credit);
    }
    if (contender.shoots) {
      Report("first_hole_" + key + "_median_ms", Median(contender.firstShots));
      Report("first_hole_" + key + "_max_ms", Percentile(contender.firstShots, 1.0));
    }
    complete = complete && !contender.launches.empty();
  }
  const double ours = Median(contenders[0].launches);
  for (const Contender& contender : contenders) {
    if (&contender != &contenders[0] && !contender.launches.empty()) {
      Report("launch_ratio_" + contender.key, ours / Median(contender.launches));
    }
  }
  if (!ratios.empty()) {
    // The same ratio taken round by round: steadier where the machine's load drifts.
    Report("launch_ratio_floor_paired", Median(ratios));
  }
  return complete ? 0 : 1;
}

}  // namespace riddled::bench
