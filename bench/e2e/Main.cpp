// Drives the real program (beside the floor program and the scrot + feh baseline) on an X screen
// from outside and measures what a user sees: launch to a painted frozen screen, press to hole,
// the CPU a shot costs, press to bang, memory, idle. One mode a run, as bench/run asks.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/e2e/Harness.h"
#include "tests/support/DesktopScene.h"

namespace riddled::bench {

namespace {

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
    // The tests' sample desktop, left as the root's background for the programs timed on it.
    test::PaintDesktop(Screen().Probe());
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
