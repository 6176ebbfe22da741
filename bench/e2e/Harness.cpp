// Drives the real program (beside the floor program and the scrot + feh baseline) on an X screen
// from outside and measures what a user sees: launch to a painted frozen screen, press to hole,
// the CPU a shot costs, press to bang, memory, idle.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ScreenProbe.h"

namespace riddled::bench {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start, Clock::time_point end = Clock::now()) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void SleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return -1;
  }
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least `fraction` of the values at or below it.
  const auto rank = static_cast<std::size_t>(
      std::max(1.0, std::ceil(fraction * static_cast<double>(values.size()))));
  return values[std::min(rank, values.size()) - 1];
}

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

// The tests' own connection to the X server under test, with the desktop the harness paints.
class Screen {
 public:
  Screen() : probe_(DisplayName()) {
    Display* display = probe_.Native();
    root_ = DefaultRootWindow(display);
    gc_ = XCreateGC(display, root_, 0, nullptr);
  }
  ~Screen() { XFreeGC(probe_.Native(), gc_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  const test::ScreenProbe& Probe() const { return probe_; }
  int Width() const { return probe_.Width(); }
  int Height() const { return probe_.Height(); }

  // The pixel as the screen shows it now, 0xRRGGBB; a round trip to the server.
  std::uint32_t Pixel(int x, int y) const { return probe_.Screen({x, y, 1, 1}).At(0, 0); }

  // Counts the pure-blue pixels of a rectangle: the credit line is drawn in (0, 0, 255).
  int BluePixels(const test::PixelRect& area) const {
    const test::RgbImage part = probe_.Screen(area);
    return static_cast<int>(std::count(part.pixels.begin(), part.pixels.end(), 0x0000ffu));
  }

  // Paints a small square onto the desktop itself; windows above it hide it.
  void PaintMarker(int x, int y, std::uint32_t colour) {
    XSetForeground(probe_.Native(), gc_, colour);
    XFillRectangle(probe_.Native(), root_, gc_, x, y, 4, 4);
  }

  // A sample desktop: soft colour bands, never pure black (a hole is black) nor pure blue (the
  // credit line is), kept as the root window's background.
  void DrawDesktop() {
    Display* display = probe_.Native();
    const int width = Width();
    const int height = Height();
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);
    Pixmap pixmap =
        XCreatePixmap(display, root_, w, h, static_cast<unsigned>(DefaultDepth(display, 0)));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto red = static_cast<std::uint32_t>(96 + (x * 128) / width);
        const auto green = static_cast<std::uint32_t>(96 + (y * 128) / height);
        const auto blue = static_cast<std::uint32_t>(((x / 64 + y / 64) % 2) ? 160 : 120);
        pixels[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] =
            red << 16 | green << 8 | blue;
      }
    }
    XImage* image = XCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), w, h, 32, 0);
    XPutImage(display, pixmap, gc_, image, 0, 0, 0, 0, w, h);
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(display, root_, pixmap);
    XClearWindow(display, root_);
    XFreePixmap(display, pixmap);
    XSync(display, False);
  }

  void MovePointer(int x, int y) const { probe_.MovePointer(x, y); }
  void Button(bool down) const { probe_.Button(1, down); }
  void Key(const std::string& keysym) const { probe_.PressKeys({keysym}); }
  void Sync() const { XSync(probe_.Native(), False); }

 private:
  static std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
  }

  test::ScreenProbe probe_;
  ::Window root_ = 0;
  GC gc_{};
};

// Starts a program with the harness's environment and `changes`; its output is the harness's.
// The child inherits the affinity it is started with: the harness lends it the cores named
// "first-last" in RIDDLED_BENCH_CHILD_CORES for the moment of the start, and keeps its own.
std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& changes) {
  test::ChildOptions options;
  options.argv = argv;
  options.environment = test::EnvironmentWith(changes);
  options.sharesOutput = true;
  cpu_set_t own;
  sched_getaffinity(0, sizeof own, &own);
  if (const char* cores = std::getenv("RIDDLED_BENCH_CHILD_CORES")) {
    int first = 0;
    int last = 0;
    if (std::sscanf(cores, "%d-%d", &first, &last) == 2) {
      cpu_set_t lent;
      CPU_ZERO(&lent);
      for (int core = first; core <= last; ++core) CPU_SET(core, &lent);
      sched_setaffinity(0, sizeof lent, &lent);
    }
  }
  auto child = std::make_unique<test::ChildProcess>(options);
  sched_setaffinity(0, sizeof own, &own);
  return child;
}

std::optional<int> WaitMs(test::ChildProcess& child, int timeoutMs) {
  return child.WaitForExit(std::chrono::milliseconds(timeoutMs));
}

// utime + stime of /proc/.../stat, in clock ticks.
long CpuTicks(const std::string& statPath) {
  const std::string text = test::ReadText(statPath);
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return -1;
  }
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Field 3 (state) comes first after the name; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return utime + stime;
}

struct Usage {
  long ticks = 0;      // the whole process
  long mainTicks = 0;  // its main thread, the event loop
  long switches = 0;   // voluntary context switches of all its threads: wake-ups after waits
  long mainSwitches = 0;
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  const std::string base = "/proc/" + std::to_string(pid);
  usage.ticks = CpuTicks(base + "/stat");
  usage.mainTicks = CpuTicks(base + "/task/" + std::to_string(pid) + "/stat");
  for (const auto& task : std::filesystem::directory_iterator(base + "/task")) {
    const long switches = test::StatusField(task.path() / "status", "voluntary_ctxt_switches");
    usage.switches += std::max(0L, switches);
    if (task.path().filename() == std::to_string(pid)) {
      usage.mainSwitches = switches;
    }
  }
  return usage;
}

void Report(const std::string& key, double value) { std::printf("%s %.3f\n", key.c_str(), value); }

// Where the launch marker sits: the bottom-right corner, which a top-down painter fills last.
struct MarkerPlace {
  int x;
  int y;
};
MarkerPlace MarkerOf(const Screen& screen) { return {screen.Width() - 12, screen.Height() - 12}; }

// The credit line's box: it is drawn in pure blue, which the sample desktop never has.
int CreditPixels(const Screen& screen) {
  return screen.BluePixels({0, 0, std::min(screen.Width(), 500), 120});
}
constexpr int kCreditShown = 100;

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

Launch MeasureLaunch(Screen& screen, const test::ChildProcess& child, bool withCredit) {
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
  launch.hwmKb = test::StatusField("/proc/" + std::to_string(child.Pid()) + "/status", "VmHWM");
  launch.bluePixels = CreditPixels(screen);
  return launch;
}

// A press held for 100 ms, as a hand clicks; returns when the press went out.
Clock::time_point Click(Screen& screen) {
  const auto pressed = Clock::now();
  screen.Button(true);
  screen.Sync();
  SleepMs(100);
  screen.Button(false);
  screen.Sync();
  return pressed;
}

// Press to hole: presses button 1 at (x, y) and waits until the pixel there changes (the desktop
// there is never black; the middle of a hole is). -1 when nothing changed within a second.
double TimeShot(Screen& screen, int x, int y) {
  screen.MovePointer(x, y);
  const std::uint32_t before = screen.Pixel(x, y);
  const auto pressed = Clock::now();
  screen.Button(true);
  bool changed = false;
  while (!(changed = screen.Pixel(x, y) != before) && MsSince(pressed) < 1000) {
  }
  const double ms = changed ? MsSince(pressed) : -1;
  screen.Button(false);
  screen.Sync();
  return ms;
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

// Reads the disk audio driver's output through a pipe and notes when each chunk arrived and
// where in it the first non-silent sample lies. The driver writes through a stdio buffer, so one
// chunk (4096 bytes) carries four of SDL's 256-frame device buffers, each handed over about
// 5.8 ms after the one before: the moment a loud buffer left the program is the chunk's arrival
// less the playing time of the buffers that came after it in the chunk. A recorder of a sound
// server's output hands over what it has as it comes, a frame being the unit instead.
class AudioTap {
 public:
  // The device format the program asks for: 16-bit stereo at 44.1 kHz, 256 frames a buffer.
  static constexpr double kBytesPerMs = 44100.0 * 4 / 1000;
  static constexpr long kDeviceBufferBytes = 256 * 4;

  explicit AudioTap(std::string fifo, long bufferBytes = kDeviceBufferBytes)
      : fifo_(std::move(fifo)), bufferBytes_(bufferBytes) {
    thread_ = std::thread([this] { Read(); });
  }
  ~AudioTap() {
    stop_ = true;
    thread_.join();
  }
  AudioTap(const AudioTap&) = delete;
  AudioTap& operator=(const AudioTap&) = delete;

  // When the first device buffer holding sound after `since` left the program.
  std::optional<Clock::time_point> FirstSoundAfter(Clock::time_point since) {
    std::lock_guard lock(mutex_);
    for (const Chunk& chunk : chunks_) {
      if (chunk.when > since && chunk.firstLoud >= 0) {
        const long bufferEnd = (chunk.firstLoud / bufferBytes_ + 1) * bufferBytes_;
        const double laterMs =
            static_cast<double>(std::max(0L, chunk.bytes - bufferEnd)) / kBytesPerMs;
        return chunk.when - std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double, std::milli>(laterMs));
      }
    }
    return std::nullopt;
  }
  bool Opened() const { return opened_; }

 private:
  struct Chunk {
    Clock::time_point when;
    long bytes;
    long firstLoud;  // byte offset of the first non-zero sample, or -1
  };

  void Read() {
    const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
      return;
    }
    std::vector<std::int16_t> buffer(2048);
    while (!stop_) {
      const ssize_t got = read(fd, buffer.data(), buffer.size() * sizeof(std::int16_t));
      if (got <= 0) {
        // No writer yet, or nothing written: poll again soon.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      opened_ = true;
      const auto when = Clock::now();
      const auto samples = static_cast<long>(static_cast<std::size_t>(got) / sizeof(std::int16_t));
      const auto loud = std::find_if(buffer.begin(), buffer.begin() + samples,
                                     [](std::int16_t sample) { return sample != 0; });
      const long firstLoud =
          loud == buffer.begin() + samples ? -1 : static_cast<long>(loud - buffer.begin()) * 2;
      std::lock_guard lock(mutex_);
      chunks_.push_back({when, static_cast<long>(got), firstLoud});
    }
    close(fd);
  }

  std::string fifo_;
  long bufferBytes_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::mutex mutex_;
  std::vector<Chunk> chunks_;
  std::thread thread_;
};

// Waits until the program's first frame is up: the credit line is on screen.
bool WaitForCredit(const Screen& screen, double timeoutMs) {
  const auto start = Clock::now();
  while (MsSince(start) < timeoutMs) {
    if (CreditPixels(screen) > kCreditShown) {
      return true;
    }
    SleepMs(10);
  }
  return false;
}

// Time on a CPU of every thread of a process, and of its main thread, from the scheduler's own
// accounting in nanoseconds: a shot costs far less than the 10 ms tick of /proc/<pid>/stat.
struct CpuTime {
  double ms = 0;
  double mainMs = 0;
};

CpuTime CpuTimeOf(pid_t pid) {
  CpuTime time;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(base)) {
    const double ms = std::strtod(test::ReadText(task.path() / "schedstat").c_str(), nullptr) / 1e6;
    time.ms += ms;
    if (task.path().filename() == std::to_string(pid)) {
      time.mainMs = ms;
    }
  }
  return time;
}

// Shots on a grid clear of the credit line, each where the desktop is not black, timed to the
// hole on screen, with the CPU the program spent on them (each bang included: the CPU is read
// once the last one has ended). Reported with the figures' prefix.
void RunShots(Screen& screen, const test::ChildProcess& child, int shots,
              const std::string& prefix) {
  std::vector<double> holes;
  const int columns = 20;
  const int rows = (shots + columns - 1) / columns;
  const CpuTime before = CpuTimeOf(child.Pid());
  for (int shot = 0; shot < shots; ++shot) {
    const int x = screen.Width() / 8 + (shot % columns) * (screen.Width() * 3 / 4) / columns;
    const int y = screen.Height() / 4 + (shot / columns) * (screen.Height() * 2 / 3) / rows;
    holes.push_back(TimeShot(screen, x, y));
    SleepMs(40);
  }
  SleepMs(600);
  const CpuTime after = CpuTimeOf(child.Pid());
  const double count = std::max(1.0, static_cast<double>(shots));
  Report(prefix + "hole_shots", static_cast<double>(holes.size()));
  Report(prefix + "hole_first_ms", holes.empty() ? -1 : holes.front());
  Report(prefix + "hole_median_ms", Median(holes));
  Report(prefix + "hole_p95_ms", Percentile(holes, 0.95));
  Report(prefix + "hole_max_ms", Percentile(holes, 1.0));
  Report(prefix + "shot_cpu_ms", (after.ms - before.ms) / count);
  Report(prefix + "shot_main_cpu_ms", (after.mainMs - before.mainMs) / count);
}

// One riddled session: shots timed to the hole on screen, memory, idle, then shots timed to the
// bang leaving the program.
int RunSession(const std::string& riddled, int shots, int bangs, double idleMs,
               const std::string& workDir) {
  Screen screen;
  const std::string fifo = workDir + "/audio.fifo";
  std::filesystem::remove(fifo);
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make " + fifo);
  }
  AudioTap tap(fifo);
  const std::unique_ptr<test::ChildProcess> started =
      Start({riddled}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + fifo});
  test::ChildProcess& child = *started;
  if (!WaitForCredit(screen, 5000)) {
    std::fprintf(stderr, "riddled never showed its frame\n");
    return 1;
  }
  // Activation (the sound device) follows the first frame; let it settle.
  SleepMs(500);

  RunShots(screen, child, shots, "");
  Report("hwm_riddled_kb", static_cast<double>(test::StatusField(
                               "/proc/" + std::to_string(child.Pid()) + "/status", "VmHWM")));

  // Idle: after the last bang has died away, nothing happens for idleMs.
  SleepMs(1000);
  const Usage before = UsageOf(child.Pid());
  SleepMs(idleMs);
  const Usage after = UsageOf(child.Pid());
  const double ticksMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double seconds = idleMs / 1000.0;
  Report("idle_cpu_ms", static_cast<double>(after.ticks - before.ticks) * ticksMs);
  Report("idle_main_cpu_ms", static_cast<double>(after.mainTicks - before.mainTicks) * ticksMs);
  Report("idle_wakeups_per_s", static_cast<double>(after.switches - before.switches) / seconds);
  Report("idle_main_wakeups_per_s",
         static_cast<double>(after.mainSwitches - before.mainSwitches) / seconds);

  // Bangs, spaced wider than the sound so that each one starts after silence.
  std::vector<double> bangTimes;
  for (int bang = 0; bang < bangs && tap.Opened(); ++bang) {
    const int x = screen.Width() / 8 + bang * (screen.Width() * 3 / 4) / std::max(bangs, 1);
    const int y = screen.Height() * 15 / 16;
    screen.MovePointer(x, y);
    SleepMs(600);
    const auto pressed = Click(screen);
    if (auto sound = tap.FirstSoundAfter(pressed)) {
      bangTimes.push_back(MsSince(pressed, *sound));
    }
  }
  Report("bang_shots", static_cast<double>(bangTimes.size()));
  Report("bang_median_ms", Median(bangTimes));
  Report("bang_p95_ms", Percentile(bangTimes, 0.95));

  screen.Key("Escape");
  const std::optional<int> status = WaitMs(child, 3000);
  Report("exit_status", status ? *status : -1);
  std::filesystem::remove(fifo);
  return status == 0 ? 0 : 1;
}

// Each thread's voluntary context switches, by thread id, with its name.
struct ThreadSwitches {
  std::string name;
  long switches = 0;
};

std::map<std::string, ThreadSwitches> ThreadsOf(pid_t pid) {
  std::map<std::string, ThreadSwitches> threads;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(base)) {
    std::string name = test::ReadText(task.path() / "comm");
    name.erase(std::remove(name.begin(), name.end(), '\n'), name.end());
    threads[task.path().filename().string()] = {
        name, test::StatusField((task.path() / "status").string(), "voluntary_ctxt_switches")};
  }
  return threads;
}

// The program at rest between bangs, on the disk driver or on a PulseAudio server: every
// thread's wake-ups while nothing plays, after a bang has ended; then bangs that each come after
// a long rest, timed from the press to the bang's first sample leaving the program (disk) or
// reaching the server's sink (PulseAudio, read back from its monitor).
int RunRest(const std::string& riddled, const std::string& driver, int bangs, double idleMs,
            double restMs, const std::string& workDir) {
  Screen screen;
  const std::string fifo = workDir + "/rest-audio.fifo";
  std::filesystem::remove(fifo);
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make " + fifo);
  }
  std::vector<std::string> environment;
  std::optional<AudioTap> tap;
  std::unique_ptr<test::ChildProcess> recorder;
  if (driver == "pulse") {
    const char* server = std::getenv("PULSE_SERVER");
    if (!server) {
      throw std::runtime_error("rest --driver pulse needs PULSE_SERVER");
    }
    environment = {"SDL_AUDIODRIVER=pulseaudio", std::string("PULSE_SERVER=") + server};
    tap.emplace(fifo, 4);
    recorder = Start({"sh", "-c",
                      "exec parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 "
                      "--latency-msec=1 > '" +
                          fifo + "'"},
                     {});
  } else {
    environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + fifo};
    tap.emplace(fifo);
  }
  const std::unique_ptr<test::ChildProcess> started = Start({riddled}, environment);
  test::ChildProcess& child = *started;
  if (!WaitForCredit(screen, 5000)) {
    std::fprintf(stderr, "riddled never showed its frame\n");
    return 1;
  }
  const int x = screen.Width() / 2;
  const int y = screen.Height() * 15 / 16;
  auto bang = [&](int index) {
    screen.MovePointer(x + 8 * index, y);
    return Click(screen);
  };
  // The sound is loaded at start-up; one bang, then its end and a moment more.
  SleepMs(1500);
  bang(0);
  SleepMs(2000);

  const std::map<std::string, ThreadSwitches> before = ThreadsOf(child.Pid());
  SleepMs(idleMs);
  const std::map<std::string, ThreadSwitches> after = ThreadsOf(child.Pid());
  const double seconds = idleMs / 1000.0;
  double total = 0;
  double busiest = 0;
  for (const auto& [id, thread] : after) {
    const auto was = before.find(id);
    const long woke = thread.switches - (was == before.end() ? 0 : was->second.switches);
    total += static_cast<double>(woke);
    busiest = std::max(busiest, static_cast<double>(woke) / seconds);
    std::fprintf(stderr, "rest %s: thread %s (%s) woke %ld times in %.0f s\n", driver.c_str(),
                 id.c_str(), thread.name.c_str(), woke, seconds);
  }
  const std::string prefix = "rest_" + driver + "_";
  Report(prefix + "threads", static_cast<double>(after.size()));
  Report(prefix + "idle_wakeups_per_s", total / seconds);
  Report(prefix + "idle_busiest_thread_wakeups_per_s", busiest);

  std::vector<double> times;
  for (int index = 1; index <= bangs; ++index) {
    SleepMs(restMs);
    const auto pressed = bang(index);
    SleepMs(200);
    if (auto sound = tap->FirstSoundAfter(pressed)) {
      times.push_back(MsSince(pressed, *sound));
    }
  }
  Report(prefix + "bang_after_rest_shots", static_cast<double>(times.size()));
  Report(prefix + "bang_after_rest_median_ms", Median(times));
  Report(prefix + "bang_after_rest_p95_ms", Percentile(times, 0.95));
  Report(prefix + "bang_after_rest_max_ms", Percentile(times, 1.0));

  screen.Key("Escape");
  const std::optional<int> status = WaitMs(child, 3000);
  Report(prefix + "exit_status", status ? *status : -1);
  recorder.reset();
  tap.reset();
  std::filesystem::remove(fifo);
  return status == 0 ? 0 : 1;
}

// The floor program's session: the same shots, and its memory after them.
int RunFloorSession(const std::string& floor, int shots) {
  Screen screen;
  const std::unique_ptr<test::ChildProcess> child = Start({floor}, {});
  if (!WaitForCredit(screen, 5000)) {
    std::fprintf(stderr, "the floor program never showed its frame\n");
    return 1;
  }
  SleepMs(500);
  RunShots(screen, *child, shots, "floor_");
  Report("floor_hwm_kb", static_cast<double>(test::StatusField(
                             "/proc/" + std::to_string(child->Pid()) + "/status", "VmHWM")));
  screen.Key("Escape");
  const std::optional<int> status = WaitMs(*child, 3000);
  return status == 0 ? 0 : 1;
}

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto option = [&](const std::string& name, const std::string& fallback) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == name) return args[i + 1];
    }
    return fallback;
  };
  const std::string mode = args.empty() ? "" : args[0];
  const std::string riddled = option("--riddled", "riddled");
  const std::string work = option("--work", "/tmp");
  if (mode == "desktop") {
    Screen screen;
    screen.DrawDesktop();
    return 0;
  }
  if (mode == "launch") {
    return RunLaunch(riddled, option("--floor", ""), option("--baseline", "yes") == "yes",
                     std::stoi(option("--runs", "15")), work);
  }
  if (mode == "session") {
    return RunSession(riddled, std::stoi(option("--shots", "200")),
                      std::stoi(option("--bangs", "20")), std::stod(option("--idle-ms", "10000")),
                      work);
  }
  if (mode == "rest") {
    return RunRest(riddled, option("--driver", "disk"), std::stoi(option("--bangs", "10")),
                   std::stod(option("--idle-ms", "10000")), std::stod(option("--rest-ms", "3000")),
                   work);
  }
  if (mode == "floor-session") {
    return RunFloorSession(option("--floor", "riddled_bench_floor"),
                           std::stoi(option("--shots", "200")));
  }
  std::fprintf(stderr,
               "usage: riddled_bench_e2e desktop\n"
               "       riddled_bench_e2e launch --riddled PATH [--floor PATH] [--baseline yes|no]\n"
               "                         [--runs N] [--work DIR]\n"
               "       riddled_bench_e2e session --riddled PATH [--shots N] [--bangs N] "
               "[--idle-ms MS] [--work DIR]\n"
               "       riddled_bench_e2e rest --riddled PATH [--driver disk|pulse] [--bangs N] "
               "[--idle-ms MS] [--rest-ms MS] [--work DIR]\n"
               "       riddled_bench_e2e floor-session --floor PATH [--shots N]\n");
  return 2;
}

}  // namespace

}  // namespace riddled::bench

int main(int argc, char** argv) {
  try {
    return riddled::bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "riddled_bench_e2e: %s\n", error.what());
    return 1;
  }
}
