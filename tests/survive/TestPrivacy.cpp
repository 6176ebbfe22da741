// What the program must never do with the user's desktop: touch the clipboard, leave a file,
// or hand a picture of the screen to anything outside itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/TestDesktop.h"
#include "tests/survive/SurviveSupport.h"

namespace riddled::test {
namespace {

using test::PrintTo;

std::vector<std::string> Env(const test::TestDesktop& desktop) {
  return {"PATH=/usr/bin:/bin", "DISPLAY=" + desktop.Server().DisplayName()};
}

// A selection owned by xclip for as long as the test runs, the way a user's copied text is.
std::unique_ptr<test::ChildProcess> OwnSelection(const test::TestDesktop& desktop,
                                                 const test::TempDir& scratch,
                                                 const std::string& selection,
                                                 const std::string& text) {
  const std::filesystem::path file = scratch / (selection + ".txt");
  std::ofstream(file) << text;
  test::ChildOptions options;
  // -quiet keeps xclip in the foreground, so the test owns it and ends it.
  options.argv = {"xclip", "-quiet", "-selection", selection, "-i", file.string()};
  options.environment = Env(desktop);
  return std::make_unique<test::ChildProcess>(options);
}

TEST(Privacy, ClipboardAndRootWindowAreAsTheUserLeftThem) {
  if (!Installed("xclip")) {
    GTEST_SKIP() << "xclip is not installed (scripts/packages/ship.txt)";
  }
  test::TempDir scratch("riddled-survive-clip");
  test::TestDesktop desktop({});
  const auto clipboard = OwnSelection(desktop, scratch, "clipboard", "the user's clipboard");
  const auto primary = OwnSelection(desktop, scratch, "primary", "the user's selection");
  ASSERT_TRUE(test::WaitUntil([&] {
    return SelectionOwner(desktop.Probe(), "CLIPBOARD") != 0 &&
           SelectionOwner(desktop.Probe(), "PRIMARY") != 0;
  })) << "xclip did not take the selections";
  const unsigned long clipboardOwner = SelectionOwner(desktop.Probe(), "CLIPBOARD");
  const unsigned long primaryOwner = SelectionOwner(desktop.Probe(), "PRIMARY");
  const std::set<std::string> rootProperties = RootPropertyNames(desktop.Probe());

  test::RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  for (int shot = 0; shot < 3; ++shot) {
    ASSERT_TRUE(desktop.Shoot(600 + 100 * shot, 450)) << test::Describe(riddled);
  }
  // The keys a user might try for a screenshot or a copy, which must not reach the clipboard.
  desktop.Probe().PressKeys({"Print"});
  desktop.Probe().PressKeys({"Control_L", "c"});
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << test::Describe(riddled);

  EXPECT_EQ(SelectionOwner(desktop.Probe(), "CLIPBOARD"), clipboardOwner);
  EXPECT_EQ(SelectionOwner(desktop.Probe(), "PRIMARY"), primaryOwner);
  EXPECT_EQ(Output({"xclip", "-o", "-selection", "clipboard"}, Env(desktop)),
            "the user's clipboard");
  EXPECT_EQ(Output({"xclip", "-o", "-selection", "primary"}, Env(desktop)), "the user's selection");
  EXPECT_EQ(RootPropertyNames(desktop.Probe()), rootProperties);
}

// One traced system call that would let something out of the process, in strace's words.
struct Leak {
  std::string line;
};

// The calls that create, change or remove a file, that connect anywhere, or that start a
// program. Reading is fine: the libraries read their configuration and data.
const char* const kTracedCalls =
    "trace=open,openat,openat2,creat,truncate,rename,renameat,renameat2,unlink,unlinkat,mkdir,"
    "mkdirat,link,linkat,symlink,symlinkat,connect,execve,execveat,fork,vfork,clone,clone3";

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The system call a line of strace's log is about ("openat"), or empty for its notes about
// signals and exits.
std::string CallOf(const std::string& line) {
  std::size_t at = line.find_first_not_of("0123456789 ");
  const std::size_t open = line.find('(', at);
  if (at == std::string::npos || open == std::string::npos) {
    return {};
  }
  std::string name = line.substr(at, open - at);
  const bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  return word ? name : std::string();
}

// The path a connect() went to, when it was a local socket.
std::optional<std::string> SocketPathOf(const std::string& line) {
  std::size_t at = line.find("sun_path=");
  if (at == std::string::npos) {
    return std::nullopt;
  }
  at = line.find('"', at);
  const std::size_t end = at == std::string::npos ? at : line.find('"', at + 1);
  if (end == std::string::npos) {
    return std::nullopt;
  }
  return line.substr(at + 1, end - at - 1);
}

// Connections are allowed only to the given local sockets.
std::vector<Leak> LeaksIn(const std::filesystem::path& log, const std::set<std::string>& sockets) {
  static const std::set<std::string> kFileChanges = {
      "creat", "truncate", "rename", "renameat", "renameat2", "unlink",   "unlinkat",
      "mkdir", "mkdirat",  "link",   "linkat",   "symlink",   "symlinkat"};
  std::vector<Leak> leaks;
  std::ifstream in(log);
  bool firstExec = true;
  for (std::string line; std::getline(in, line);) {
    const std::string call = CallOf(line);
    bool leak = false;
    if (call == "open" || call == "openat" || call == "openat2") {
      leak = Contains(line, "O_WRONLY") || Contains(line, "O_RDWR") || Contains(line, "O_CREAT") ||
             Contains(line, "O_TRUNC");
    } else if (kFileChanges.contains(call)) {
      leak = true;
    } else if (call == "connect") {
      // Anything but a local socket of the allowed ones: another program or the network.
      const std::optional<std::string> path = SocketPathOf(line);
      leak = !path || !sockets.contains(*path);
    } else if (call == "execve" || call == "execveat") {
      // The first is the program itself being started.
      leak = !firstExec;
      firstExec = false;
    } else if (call == "fork" || call == "vfork" || call == "clone" || call == "clone3") {
      // Threads are the program's own; a new process is not.
      leak = !Contains(line, "CLONE_THREAD");
    }
    if (leak) {
      leaks.push_back({line});
    }
  }
  return leaks;
}

// The sessions the program may find: a desktop's, with a message bus, and a bare X session with
// none, where D-Bus would start a bus of its own (a daemon left running, files in the home
// folder) unless the program keeps it from doing so.
struct Session {
  const char* name;
  bool bus;
};

class TracedPrivacy : public ::testing::TestWithParam<Session> {};

TEST_P(TracedPrivacy, WritesNoFileAndTalksOnlyToTheXServer) {
  if (!Installed("strace")) {
    GTEST_SKIP() << "strace is not installed (scripts/packages/ship.txt)";
  }
  test::TempDir scratch("riddled-survive-trace");
  const std::filesystem::path log = scratch / "trace.log";
  test::TestDesktop desktop({});
  test::RiddledOptions options = desktop.Riddled();
  // -D traces from a grandchild, so the program keeps the pid its window is found by.
  options.binary =
      WriteWrapper(scratch, {"strace", "-D", "-f", "-q", "-o", log.string(), "-e", kTracedCalls});
  options.workingDirectory = scratch.Path();
  // A leak checker's own ptrace cannot work under strace; this build may have one. The message
  // bus address is a desktop's (SDL asks it to keep the screen saver off) with nothing behind it.
  // Without one the program points libdbus at nothing, which it may try to reach.
  const std::filesystem::path bus = GetParam().bus ? scratch / "bus" : "/dev/null";
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  if (GetParam().bus) {
    options.environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string());
  }
  test::RiddledProcess riddled(options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
  for (int shot = 0; shot < 5; ++shot) {
    ASSERT_TRUE(desktop.Shoot(560 + 80 * shot, 420 + 30 * shot)) << test::Describe(riddled);
  }
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << test::Describe(riddled);
  // strace writes the program's end into its log once the program has gone.
  const std::string pid = std::to_string(riddled.Pid()) + " ";
  ASSERT_TRUE(test::WaitUntil([&] {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(pid) && line.find("+++ exited") != std::string::npos) {
        return true;
      }
    }
    return false;
  })) << "strace did not finish its log:\n"
      << std::ifstream(log).rdbuf();

  const std::string xSocket = "/tmp/.X11-unix/X" + desktop.Server().DisplayName().substr(1);
  for (const Leak& leak : LeaksIn(log, {xSocket, bus.string()})) {
    ADD_FAILURE() << "riddled did: " << leak.line;
  }
  // The working directory holds only the test's own files.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "trace.log" || name == "riddled-wrapped") << "riddled left " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, TracedPrivacy,
                         ::testing::Values(Session{"WithABus", true},
                                           Session{"WithoutABus", false}),
                         test::kCaseName);

}  // namespace
}  // namespace riddled::test
