// One riddled session: shots timed to the hole on screen, memory, idle, then shots timed to the
// bang leaving the program through SDL's disk audio driver.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/e2e/Harness.h"
#include "tests/support/DiskAudioRecorder.h"
#include "tests/support/ProcessStats.h"

namespace riddled::bench {

namespace {

// The device buffer the program asks for: 256 frames of 16-bit stereo.
constexpr std::size_t kDeviceBufferBytes = 256 * 4;

struct Usage {
  long ticks = 0;      // the whole process
  long mainTicks = 0;  // its main thread, the event loop
  long switches = 0;   // voluntary context switches of all its threads: wake-ups after waits
  long mainSwitches = 0;
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  usage.ticks = test::ProcessTicks(pid);
  for (const auto& [id, thread] : test::ThreadsOf(pid)) {
    usage.switches += std::max(0L, thread.switches);
    if (id == pid) {
      usage.mainTicks = thread.ticks;
      usage.mainSwitches = thread.switches;
    }
  }
  return usage;
}

}  // namespace

// One riddled session: shots timed to the hole on screen, memory, idle, then shots timed to the
// bang leaving the program.
int RunSession(const std::string& riddled, int shots, int bangs, double idleMs,
               const std::string& workDir) {
  Screen screen;
  const std::string fifo = workDir + "/audio.fifo";
  std::filesystem::remove(fifo);
  const test::DiskAudioRecorder tap(fifo);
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
  Report("hwm_riddled_kb", static_cast<double>(test::PeakResidentKiB(child.Pid())));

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
  for (int bang = 0; bang < bangs && tap.Bytes() > 0; ++bang) {
    const int x = screen.Width() / 8 + bang * (screen.Width() * 3 / 4) / std::max(bangs, 1);
    const int y = screen.Height() * 15 / 16;
    screen.MovePointer(x, y);
    SleepMs(600);
    const auto pressed = Click(screen);
    if (auto sound = tap.FirstSoundAfter(pressed, kDeviceBufferBytes)) {
      bangTimes.push_back(MsSince(pressed, *sound));
    }
  }
  Report("bang_shots", static_cast<double>(bangTimes.size()));
  Report("bang_median_ms", Median(bangTimes));
  Report("bang_p95_ms", Percentile(bangTimes, 0.95));

  screen.Key("Escape");
  const std::optional<int> status = WaitMs(child, 3000);
  Report("exit_status", status ? *status : -1);
  return status == 0 ? 0 : 1;
}

}  // namespace riddled::bench
