// The floor program's session: the same shots as riddled's, and its memory after them.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bench/e2e/Harness.h"
#include "tests/support/ProcessStats.h"

namespace riddled::bench {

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
  Report("floor_hwm_kb", static_cast<double>(test::PeakResidentKiB(child->Pid())));
  screen.Key("Escape");
  const std::optional<int> status = WaitMs(*child, 3000);
  return status == 0 ? 0 : 1;
}

}  // namespace riddled::bench
