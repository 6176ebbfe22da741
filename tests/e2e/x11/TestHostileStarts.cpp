// Starts a launcher or a service may give the program: closed descriptors, a stderr nobody
// reads, too little memory or too few threads. It either runs as it would from a terminal or
// ends with one line of its own and exit status 1, never a hang, a signal or a frozen screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/SoundRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

struct DescriptorsCase {
  const char* name;
  // Run by bash with the program's file as $0, before it execs the program in its place.
  const char* redirections;
};

class HostileDescriptors : public ::testing::TestWithParam<DescriptorsCase> {};

// With no Boom.wav beside it the program has a line to write once it covers the screen: it must
// not land in the X connection (which then waits for a reply for ever) nor kill the program.
TEST_P(HostileDescriptors, ShootsAndEndsAsFromATerminal) {
  ProgramCopy program;
  TestDesktop desktop({});
  RiddledOptions options = desktop.Riddled();
  options.binary = program.Binary();
  options.launcher = {"/bin/bash", "-c", std::string("exec \"$0\" ") + GetParam().redirections};
  RiddledProcess riddled(options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(300, 300)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(700, 400, 3)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, HostileDescriptors,
    ::testing::Values(DescriptorsCase{"StderrClosed", "2>&-"},
                      DescriptorsCase{"AllThreeClosed", "<&- >&- 2>&-"},
                      // The reader, a process of its own, is gone long before the first line.
                      DescriptorsCase{"StderrAPipeNobodyReads", "2> >(:)"}),
    test::kCaseName);

// The program's folder is the user's to name; its line about the missing Boom.wav stays one line.
TEST(HostileNames, AFolderWithALineBreakInItsNameIsShownEscaped) {
  TempDir parent("riddled-e2e-folder");
  const std::filesystem::path folder = parent.Path() / "two\nlines";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(RIDDLED_BINARY, folder / "riddled");
  std::filesystem::permissions(folder / "riddled", std::filesystem::perms::owner_all);
  TestDesktop desktop({});
  RiddledOptions options = desktop.Riddled();
  options.binary = folder / "riddled";
  RiddledProcess riddled(options);
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled)) << Describe(riddled);
  ASSERT_TRUE(desktop.Shoot(300, 300)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  const std::vector<std::string> lines = riddled.ProgramStderrLines();
  ASSERT_EQ(lines.size(), 1u) << Describe(riddled);
  EXPECT_NE(lines[0].find("two\\nlines/Boom.wav"), std::string::npos) << lines[0];
}

struct ScarcityCase {
  const char* name;
  // prlimit's option.
  std::string limit;
  // Run as a user of its own, whose processes and threads the limit counts (root's it does not).
  bool ownUser;
  // What the line says ran out.
  const char* says;
};

class ScarceResources : public ::testing::TestWithParam<ScarcityCase> {};

TEST_P(ScarceResources, EndWithOneLineThatSaysWhatRanOut) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of shadow memory before the program runs, and its leak
  // check at the exit needs a thread of its own.
  if (GetParam().limit.starts_with("--as=") || GetParam().ownUser) {
    GTEST_SKIP() << "AddressSanitizer needs more than this limit leaves";
  }
#endif
  if (GetParam().ownUser && geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the program as a user of its own";
  }
  ProgramCopy program;
  TestDesktop desktop({});
  RiddledOptions options = desktop.Riddled();
  options.binary = program.Binary();
  options.launcher = {"prlimit", GetParam().limit};
  TempDir home("riddled-e2e-home");
  if (GetParam().ownUser) {
    // A user id nobody has, different for each test running at the same time.
    const std::string user = std::to_string(60000 + getpid() % 4000);
    options.launcher.insert(options.launcher.end(),
                            {"setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"});
    using std::filesystem::perms;
    std::filesystem::permissions(program.Binary().parent_path(),
                                 perms::owner_all | perms::group_read | perms::group_exec |
                                     perms::others_read | perms::others_exec);
    std::filesystem::permissions(home.Path(), perms::all);
    options.environment = {{"HOME", home.Path().string()},
                           {"XDG_RUNTIME_DIR", home.Path().string()}};
  }
  RiddledProcess riddled(options);
  const std::optional<int> code = riddled.WaitForExit(10s);
  ASSERT_TRUE(code) << "riddled was still running\n" << Describe(riddled);
  // 1, not 128 + a signal: it stopped by itself, not by abort() or a crash.
  EXPECT_EQ(*code, 1) << Describe(riddled);
  const std::vector<std::string> lines = riddled.ProgramStderrLines();
  ASSERT_EQ(lines.size(), 1u) << Describe(riddled);
  EXPECT_EQ(lines[0].rfind("riddled: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ScarceResources,
    ::testing::Values(
        // Enough to load the program and its libraries, too little for its start; the middle
        // one is where fontconfig crashes when it is called all the same.
        ScarcityCase{"AddressSpace48MiB", "--as=" + std::to_string(48 << 20), false, "memory"},
        ScarcityCase{"AddressSpace96MiB", "--as=" + std::to_string(96 << 20), false, "memory"},
        ScarcityCase{"AddressSpace160MiB", "--as=" + std::to_string(160 << 20), false, "memory"},
        // The loader's own take only a few; a library that finds none left says so in its own
        // words, or not at all.
        ScarcityCase{"TenDescriptors", "--nofile=10", false, "out of file descriptors"},
        // The first thread the program starts fails, and the second.
        ScarcityCase{"OneProcess", "--nproc=1", true, "out of threads"},
        ScarcityCase{"TwoProcesses", "--nproc=2", true, "out of threads"}),
    test::kCaseName);

}  // namespace
}  // namespace riddled::test
