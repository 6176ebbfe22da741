// Reading /proc/<pid>/stat, status, schedstat and comm, and those of each task.
#include "tests/support/ProcessStats.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

namespace riddled::test {

long CpuTicks(const std::filesystem::path& stat) {
  const std::string text = ReadText(stat);
  // The fields after the command's name, which is in parentheses and may hold spaces.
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

long PeakResidentKiB(pid_t pid) {
  return StatusField("/proc/" + std::to_string(pid) + "/status", "VmHWM");
}

long ProcessTicks(pid_t pid) { return CpuTicks("/proc/" + std::to_string(pid) + "/stat"); }

std::map<pid_t, ThreadStats> ThreadsOf(pid_t pid) {
  std::map<pid_t, ThreadStats> threads;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ThreadStats stats;
    stats.name = ReadText(task.path() / "comm");
    stats.name.erase(std::remove(stats.name.begin(), stats.name.end(), '\n'), stats.name.end());
    stats.ticks = CpuTicks(task.path() / "stat");
    stats.switches = StatusField(task.path() / "status", "voluntary_ctxt_switches");
    stats.cpuMs = std::strtod(ReadText(task.path() / "schedstat").c_str(), nullptr) / 1e6;
    threads[static_cast<pid_t>(std::stol(task.path().filename().string()))] = stats;
  }
  return threads;
}

}  // namespace riddled::test
