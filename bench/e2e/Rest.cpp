// The program at rest between bangs, on the disk driver or on a PulseAudio server: every
// thread's wake-ups while nothing plays, then bangs that each come after a long rest.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/e2e/Harness.h"
#include "tests/support/DiskAudioRecorder.h"
#include "tests/support/ProcessStats.h"

namespace riddled::bench {

namespace {

// The device buffer the program asks for: 256 frames of 16-bit stereo.
constexpr std::size_t kDeviceBufferBytes = 256 * 4;

}  // namespace

// The program at rest between bangs, on the disk driver or on a PulseAudio server: every
// thread's wake-ups while nothing plays, after a bang has ended; then bangs that each come after
// a long rest, timed from the press to the bang's first sample leaving the program (disk) or
// reaching the server's sink (PulseAudio, read back from its monitor).
int RunRest(const std::string& riddled, const std::string& driver, int bangs, double idleMs,
            double restMs, const std::string& workDir) {
  Screen screen;
  const std::string fifo = workDir + "/rest-audio.fifo";
  std::filesystem::remove(fifo);
  std::vector<std::string> environment;
  std::optional<test::DiskAudioRecorder> tap;
  std::size_t unitBytes = kDeviceBufferBytes;
  std::unique_ptr<test::ChildProcess> recorder;
  if (driver == "pulse") {
    const char* server = std::getenv("PULSE_SERVER");
    if (!server) {
      throw std::runtime_error("rest --driver pulse needs PULSE_SERVER");
    }
    environment = {"SDL_AUDIODRIVER=pulseaudio", std::string("PULSE_SERVER=") + server};
    tap.emplace(fifo);
    unitBytes = 4;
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

  const std::map<pid_t, test::ThreadStats> before = test::ThreadsOf(child.Pid());
  SleepMs(idleMs);
  const std::map<pid_t, test::ThreadStats> after = test::ThreadsOf(child.Pid());
  const double seconds = idleMs / 1000.0;
  double total = 0;
  double busiest = 0;
  for (const auto& [id, thread] : after) {
    const auto was = before.find(id);
    const long woke = thread.switches - (was == before.end() ? 0 : was->second.switches);
    total += static_cast<double>(woke);
    busiest = std::max(busiest, static_cast<double>(woke) / seconds);
    std::fprintf(stderr, "rest %s: thread %d (%s) woke %ld times in %.0f s\n", driver.c_str(),
                 static_cast<int>(id), thread.name.c_str(), woke, seconds);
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
    if (auto sound = tap->FirstSoundAfter(pressed, unitBytes)) {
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
  return status == 0 ? 0 : 1;
}

}  // namespace riddled::bench
