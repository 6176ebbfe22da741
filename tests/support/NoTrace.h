// Whether a run of the program left anything behind: the files and folders under the places a
// run could write to, and the processes that carry the run's mark in their environment (every
// process the program starts inherits it, daemons included).
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace riddled::test {

// A variable to add to the program's environment, "RIDDLED_RUN_MARK=<random>", unique per call.
std::string NewRunMark();

class TraceSnapshot {
 public:
  // Everything under `roots` (not following links; a missing root is empty) and the processes
  // whose environment holds `mark`.
  static TraceSnapshot Take(const std::vector<std::filesystem::path>& roots,
                            const std::string& mark);

  // What `after` has that this one had not, one line each: "file /tmp/x", "process 123 (name)".
  std::vector<std::string> NewIn(const TraceSnapshot& after) const;

 private:
  std::set<std::string> files_;
  std::set<std::string> processes_;
};

// The places a run could leave a file: the session's home and runtime folder (from the given
// values), /tmp and /dev/shm.
std::vector<std::filesystem::path> TracePlaces(const std::filesystem::path& home,
                                               const std::filesystem::path& runtime);

}  // namespace riddled::test
