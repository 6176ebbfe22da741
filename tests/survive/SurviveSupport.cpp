// What the survival tests need beyond the end-to-end harness: a sound server a test can kill,
// and the program started under a wrapper command.
#include "tests/survive/SurviveSupport.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/Polling.h"

namespace riddled::test {

// Runs a command to its end for its output, keeps a PulseAudio server of the test's own, writes
// wrapper scripts and asks the X server about its root window and selections. The sound server
// lives in a temporary home, and both the clients' environment and the stream queries lead to the
// socket there. Stream queries run pactl as a command of their own, so they need a server that
// still answers.
std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  test::TempDir files("riddled-survive-out");
  test::ChildOptions options;
  options.argv = argv;
  options.environment = env;
  options.stdoutFile = files / "out.txt";
  test::ChildProcess child(options);
  // Only whether the child ended is tested, not how: with an exit status of 1 its output is still
  // returned.
  if (!child.WaitForExit(test::kPatience)) {
    child.Kill();
    throw std::runtime_error(argv[0] + " did not finish");
  }
  return test::ReadText(files / "out.txt");
}

PulseServer::PulseServer() {
  const std::filesystem::path socket = home_ / "native";
  std::filesystem::create_directory(home_ / "run");
  test::ChildOptions options;
  // With -n the default start script is skipped, so just the two modules named here are loaded.
  // The null sink needs no sound hardware, and the idle time of -1 keeps the server up while no
  // client is connected.
  options.argv = {"pulseaudio",
                  "--daemonize=no",
                  "-n",
                  "--exit-idle-time=-1",
                  "--use-pid-file=no",
                  "-L",
                  "module-null-sink",
                  "-L",
                  "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string()};
  options.environment = {"PATH=/usr/bin:/bin", "HOME=" + home_.Path().string(),
                         "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                         "PULSE_RUNTIME_PATH=" + (home_ / "run").string()};
  options.stderrFile = home_ / "pulse.log";
  pulse_ = std::make_unique<test::ChildProcess>(options);
  // Also stops waiting when the server dies, so a failed start is reported at once instead of
  // after the full wait.
  if (!test::WaitUntil([&] { return std::filesystem::exists(socket) || !pulse_->Running(); }) ||
      !pulse_->Running()) {
    throw std::runtime_error("pulseaudio did not start: " + test::ReadText(home_ / "pulse.log"));
  }
}

std::vector<std::pair<std::string, std::string>> PulseServer::ClientEnvironment() const {
  return {{"SDL_AUDIODRIVER", "pulseaudio"},
          {"PULSE_SERVER", "unix:" + (home_ / "native").string()}};
}

// A stopped process keeps its sockets open, so clients see a server that has gone silent, not a
// broken connection.
void PulseServer::Freeze() { kill(pulse_->Pid(), SIGSTOP); }

std::string PulseServer::Streams() const {
  return Output({"pactl", "list", "short", "sink-inputs"},
                {"PATH=/usr/bin:/bin", "HOME=" + home_.Path().string(),
                 "PULSE_SERVER=unix:" + (home_ / "native").string()});
}

int PulseServer::StreamCount() const {
  const std::string list = Streams();
  int lines = 0;
  for (char c : list) {
    // Counts line ends, one for each stream listed; empty output gives 0.
    lines += c == '\n';
  }
  return lines;
}

// Each word is put in single quotes, so spaces survive but a word must not hold a single quote
// itself. The words nice, -n and 5 give: exec 'nice' '-n' '5' and then the program's path. Because
// of exec, the command takes over the shell's process ID.
std::filesystem::path WriteWrapper(const test::TempDir& directory,
                                   const std::vector<std::string>& commandBeforeRiddled) {
  std::filesystem::path script = directory / "riddled-wrapped";
  std::ofstream out(script);
  out << "#!/bin/sh\nexec";
  for (const std::string& word : commandBeforeRiddled) {
    out << " '" << word << "'";
  }
  out << " '" << RIDDLED_BINARY << "'\n";
  // Closed before anyone runs it: the text must be on file, and Linux refuses to execute a file
  // still open for writing.
  out.close();
  chmod(script.c_str(), 0755);
  return script;
}

std::set<std::string> RootPropertyNames(const test::ScreenProbe& probe) {
  Display* display = probe.Native();
  int count = 0;
  Atom* atoms = XListProperties(display, DefaultRootWindow(display), &count);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(display, atoms[i]);
    names.insert(name);
    XFree(name);
  }
  // Xlib returns null for a window without properties, and the set is then empty.
  if (atoms) {
    XFree(atoms);
  }
  return names;
}

test::XWindowId SelectionOwner(const test::ScreenProbe& probe, const char* selection) {
  return XGetSelectionOwner(probe.Native(), XInternAtom(probe.Native(), selection, False));
}

// A result with a folder in it, such as /usr/bin/pactl, counts as installed; a bare name does not.
bool Installed(const std::string& program) { return test::FindProgram(program).has_parent_path(); }

}  // namespace riddled::test
