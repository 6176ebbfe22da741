// What the kernel counts for a process and its threads (/proc): memory, CPU time, wake-ups.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace riddled::test {

// The peak of the process's resident memory (VmHWM), in KiB; -1 when it is gone.
long PeakResidentKiB(pid_t pid);

// The CPU time a process (or one of its threads) has used, user and system, in clock ticks, from
// its /proc stat file; -1 when the file is gone.
long CpuTicks(const std::filesystem::path& stat);

// utime + stime of the whole process, in clock ticks; -1 when it is gone.
long ProcessTicks(pid_t pid);

struct ThreadStats {
  std::string name;   // its comm
  long ticks = 0;     // utime + stime, in clock ticks
  long switches = 0;  // voluntary context switches: wake-ups after waits
  // Time on a CPU from the scheduler's own accounting, in nanoseconds: far finer than the 10 ms
  // tick, for costs as small as a shot's.
  double cpuMs = 0;
};

// Every thread of the process, by thread id (the main thread's is the process's).
std::map<pid_t, ThreadStats> ThreadsOf(pid_t pid);

}  // namespace riddled::test
