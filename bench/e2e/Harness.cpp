// The screen the modes watch, starting the programs with lent cores, timed shots, the figures.
#include "bench/e2e/Harness.h"

#include <X11/Xlib.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "tests/support/ProcessStats.h"

namespace riddled::bench {

namespace {

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  // A std::string cannot be built from a null pointer, so an unset DISPLAY gives an empty name
  // instead.
  return name ? name : "";
}

// Time on a CPU and wake-ups (voluntary switches) of every thread of a process, from a first look
// to the latest: a thread that starts in between counts from nothing, and one that ends keeps what
// the last look before its end saw, so that SDL's audio thread, which ends a moment after the
// last bang, is counted too. The looks are cheap (a few files under /proc) and are taken by the
// harness, not by the program.
class ThreadWatch {
 public:
  explicit ThreadWatch(pid_t pid) : pid_(pid) {
    for (const auto& [id, thread] : test::ThreadsOf(pid_)) {
      // First and latest figures start out equal, so a thread already running counts as zero until
      // a later look finds that it has done more.
      seen_[id] = {NameOf(id, thread), thread.cpuMs, thread.cpuMs, thread.switches,
                   thread.switches};
    }
  }

  void Look() {
    for (const auto& [id, thread] : test::ThreadsOf(pid_)) {
      // try_emplace inserts the zeroed entry only for an id not seen before and otherwise returns
      // the existing one, so the starting figures and the name stay those of the first sighting.
      Seen& seen = seen_.try_emplace(id, Seen{NameOf(id, thread), 0, 0, 0, 0}).first->second;
      // Only ever raised: a later reading below an earlier one cannot take back time already
      // counted.
      seen.cpuMs = std::max(seen.cpuMs, thread.cpuMs);
      seen.switches = std::max(seen.switches, thread.switches);
    }
  }

  // Sums over every thread ever seen, ended ones included, because entries are never erased from
  // seen_.
  double Ms() const {
    double ms = 0;
    for (const auto& [id, seen] : seen_) ms += seen.cpuMs - seen.firstCpuMs;
    return ms;
  }
  // On Linux the main thread's id equals the process id, so pid_ finds its entry; 0 if no look
  // ever saw it.
  double MainMs() const {
    const auto main = seen_.find(pid_);
    return main == seen_.end() ? 0 : main->second.cpuMs - main->second.firstCpuMs;
  }

  // Each thread's share of a shot, by name (threads of one name summed).
  void Report(const std::string& prefix, double shots) const {
    std::map<std::string, std::pair<double, long>> byName;
    for (const auto& [id, seen] : seen_) {
      // Two audio threads that used 3 ms and 5 ms share one key and add up to 8 ms, which over 4
      // shots is reported as 2 ms.
      byName[seen.name].first += seen.cpuMs - seen.firstCpuMs;
      byName[seen.name].second += seen.switches - seen.firstSwitches;
    }
    for (const auto& [name, used] : byName) {
      // The qualification is needed: inside the class, plain Report would find this member
      // function and hide the free one.
      bench::Report(prefix + "shot_cpu_ms_thread_" + name, used.first / shots);
      bench::Report(prefix + "shot_wakeups_thread_" + name,
                    static_cast<double>(used.second) / shots);
    }
  }

 private:
  struct Seen {
    std::string name;
    double firstCpuMs;
    double cpuMs;
    long firstSwitches;
    long switches;
  };

  std::string NameOf(pid_t id, const test::ThreadStats& thread) const {
    std::string name = id == pid_ ? "main" : thread.name;
    // A figure is printed as a key, a space and a value, so a space inside the name would break
    // the key in two.
    std::replace(name.begin(), name.end(), ' ', '_');
    // SDL numbers its audio threads by device ("SDLAudioP2"): one name for them all.
    while (name.size() > 1 && std::isdigit(static_cast<unsigned char>(name.back()))) {
      name.pop_back();
    }
    return name;
  }

  pid_t pid_;
  std::map<pid_t, Seen> seen_;
};

}  // namespace

double MsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void SleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// Takes its values by copy because it sorts them; the caller's list keeps the order of the shots.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return -1;
  }
  std::sort(values.begin(), values.end());
  // With 15 values, 0.95 gives 14.25, rounded up to rank 15, the largest. A fraction of 0 is
  // lifted to rank 1, so it yields the minimum.
  const auto rank = static_cast<std::size_t>(
      std::max(1.0, std::ceil(fraction * static_cast<double>(values.size()))));
  return values[std::min(rank, values.size()) - 1];
}

// For an even count this is the lower of the two middle values, not their mean: of 4 values, the
// second smallest.
double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

void Report(const std::string& key, double value) { std::printf("%s %.3f\n", key.c_str(), value); }

Screen::Screen() : probe_(DisplayName()) {
  Display* display = probe_.Native();
  root_ = DefaultRootWindow(display);
  gc_ = XCreateGC(display, root_, 0, nullptr);
}

// The body runs before probe_ is destroyed, so the context is freed while the probe still exists.
Screen::~Screen() { XFreeGC(probe_.Native(), gc_); }

// Counts exact matches only; blended shades at the edges of letters are left out.
int Screen::BluePixels(const test::PixelRect& area) const {
  const test::RgbImage part = probe_.Screen(area);
  return static_cast<int>(std::count(part.pixels.begin(), part.pixels.end(), 0x0000ffu));
}

void Screen::PaintMarker(int x, int y, std::uint32_t colour) const {
  // The colour is used directly as a pixel value, with no colormap lookup. Xlib may hold both
  // requests back until the next flush or round trip.
  XSetForeground(probe_.Native(), gc_, colour);
  XFillRectangle(probe_.Native(), root_, gc_, x, y, 4, 4);
}

void Screen::Sync() const { XSync(probe_.Native(), False); }

std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& changes) {
  test::ChildOptions options;
  options.argv = argv;
  options.environment = test::EnvironmentWith(changes);
  options.sharesOutput = true;
  cpu_set_t own;
  // Saved first so that the harness can return to exactly these cores once the child exists.
  sched_getaffinity(0, sizeof own, &own);
  if (const char* cores = std::getenv("RIDDLED_BENCH_CHILD_CORES")) {
    int first = 0;
    int last = 0;
    // Both ends of the range must parse: "2-3" lends cores 2 and 3, while "2" alone leaves the
    // affinity as it is.
    if (std::sscanf(cores, "%d-%d", &first, &last) == 2) {
      cpu_set_t lent;
      CPU_ZERO(&lent);
      for (int core = first; core <= last; ++core) CPU_SET(core, &lent);
      sched_setaffinity(0, sizeof lent, &lent);
    }
  }
  // Must happen between the two affinity changes, since a new process takes the mask in force when
  // it is created.
  auto child = std::make_unique<test::ChildProcess>(options);
  sched_setaffinity(0, sizeof own, &own);
  return child;
}

std::optional<int> WaitMs(test::ChildProcess& child, int timeoutMs) {
  return child.WaitForExit(std::chrono::milliseconds(timeoutMs));
}

int CreditPixels(const Screen& screen) {
  return screen.BluePixels({0, 0, std::min(screen.Width(), 500), 120});
}

bool WaitForCredit(const Screen& screen, double timeoutMs) {
  const auto start = Clock::now();
  while (MsSince(start) < timeoutMs) {
    // Checked before any sleep, so a frame already up returns at once; otherwise the answer can
    // lag the frame by about one 10 ms poll.
    if (CreditPixels(screen) > kCreditShown) {
      return true;
    }
    SleepMs(10);
  }
  return false;
}

Clock::time_point Click(const Screen& screen) {
  // Taken before the press is sent, so times measured from it include the sending.
  const auto pressed = Clock::now();
  screen.Button(true);
  // Waits until the server has handled the press, so that the 100 ms hold starts from there.
  screen.Sync();
  SleepMs(100);
  screen.Button(false);
  screen.Sync();
  return pressed;
}

double TimeShot(const Screen& screen, int x, int y) {
  screen.MovePointer(x, y);
  // Read after the pointer has moved and before the press, as the value that the hole must differ
  // from.
  const std::uint32_t before = screen.Pixel(x, y);
  const auto pressed = Clock::now();
  screen.Button(true);
  bool changed = false;
  // Spins without sleeping, so the resolution is one round trip to the server. The pixel is read
  // before the time is checked, so at least one look is made.
  while (!(changed = screen.Pixel(x, y) != before) && MsSince(pressed) < 1000) {
  }
  // Taken before the release, which therefore adds nothing to the figure.
  const double ms = changed ? MsSince(pressed) : -1;
  screen.Button(false);
  screen.Sync();
  return ms;
}

void RunShots(const Screen& screen, const test::ChildProcess& child, int shots,
              const std::string& prefix) {
  std::vector<double> holes;
  const int columns = 20;
  // Rounds up so that a part-filled row counts: 45 shots need 3 rows. No shots give 0 rows, but
  // then the loop that divides by it never runs.
  const int rows = (shots + columns - 1) / columns;
  // Created before the first shot, so what the program used while starting is not charged to the
  // shots.
  ThreadWatch threads(child.Pid());
  for (int shot = 0; shot < shots; ++shot) {
    // On a 1920 pixel wide screen, columns start at 240 and step by 72, the last at 1608.
    // Multiplying before dividing keeps the integer rounding small.
    const int x = screen.Width() / 8 + (shot % columns) * (screen.Width() * 3 / 4) / columns;
    const int y = screen.Height() / 4 + (shot / columns) * (screen.Height() * 2 / 3) / rows;
    holes.push_back(TimeShot(screen, x, y));
    SleepMs(40);
    // Looking after each shot catches the use of threads that end before the run does.
    threads.Look();
  }
  // The last bang and the silence after it, until SDL's audio ends.
  for (int look = 0; look < 20; ++look) {
    SleepMs(50);
    threads.Look();
  }
  // At least 1, so that a run without shots does not divide by zero.
  const double count = std::max(1.0, static_cast<double>(shots));
  Report(prefix + "hole_shots", static_cast<double>(holes.size()));
  Report(prefix + "hole_first_ms", holes.empty() ? -1 : holes.front());
  Report(prefix + "hole_median_ms", Median(holes));
  Report(prefix + "hole_p95_ms", Percentile(holes, 0.95));
  Report(prefix + "hole_max_ms", Percentile(holes, 1.0));
  Report(prefix + "shot_cpu_ms", threads.Ms() / count);
  Report(prefix + "shot_main_cpu_ms", threads.MainMs() / count);
  threads.Report(prefix, count);
}

}  // namespace riddled::bench
