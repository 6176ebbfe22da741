// Listing files and marked processes.
#include "tests/support/NoTrace.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace riddled::test {

namespace fs = std::filesystem;

namespace {

// Compares what exists before and after a run. Take gathers file paths and marked processes into
// two sets of printable lines, and NewIn returns the lines that only the later snapshot has. The
// mark from NewRunMark has to be in the program's environment and be given to Take unchanged, or
// its processes are not found.
void ListFiles(const fs::path& root, std::set<std::string>& files) {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link still counts as existing.
  if (!fs::exists(fs::symlink_status(root, error))) return;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    files.insert("file " + it->path().string());
  }
}

void ListMarkedProcesses(const std::string& mark, std::set<std::string>& processes) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    // Only the all-digit names in /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // The entries end in NUL and are compared whole, so `mark` must be the full NAME=value. An
    // environment that cannot be opened yields no entries, and its process is passed over.
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string variable;
    bool marked = false;
    while (!marked && std::getline(environ, variable, '\0')) marked = variable == mark;
    if (!marked) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    processes.insert("process " + pid + " (" + name + ")");
  }
}

}  // namespace

std::string NewRunMark() {
  std::random_device random;
  std::ostringstream mark;
  mark << "RIDDLED_RUN_MARK=" << std::hex << random() << random();
  return mark.str();
}

TraceSnapshot TraceSnapshot::Take(const std::vector<fs::path>& roots, const std::string& mark) {
  TraceSnapshot snapshot;
  for (const fs::path& root : roots) ListFiles(root, snapshot.files_);
  ListMarkedProcesses(mark, snapshot.processes_);
  return snapshot;
}

std::vector<std::string> TraceSnapshot::NewIn(const TraceSnapshot& after) const {
  std::vector<std::string> left;
  // Files are told apart by path alone: one rewritten in place is not listed.
  for (const std::string& file : after.files_) {
    if (!files_.contains(file)) left.push_back(file);
  }
  for (const std::string& process : after.processes_) {
    if (!processes_.contains(process)) left.push_back(process);
  }
  return left;
}

std::vector<fs::path> TracePlaces(const fs::path& home, const fs::path& runtime) {
  return {home, runtime, "/tmp", "/dev/shm"};
}

}  // namespace riddled::test
