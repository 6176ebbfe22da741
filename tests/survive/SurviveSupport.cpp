// What the survival tests need beyond the end-to-end harness: servers a test can kill, quick
// reads of the screen, and the program started under a wrapper command.
#include "SurviveSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Polling.h"

namespace riddled::survive {

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  e2e::TempDir files("riddled-survive-out");
  e2e::ChildOptions options;
  options.argv = argv;
  options.environment = env;
  options.stdoutFile = files / "out.txt";
  e2e::ChildProcess child(options);
  if (!child.WaitForExit(e2e::kPatience)) {
    child.Kill();
    throw std::runtime_error(argv[0] + " did not finish");
  }
  return ReadAll(files / "out.txt");
}

KillableXServer::KillableXServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  e2e::ChildOptions options;
  options.argv = {
      "Xvfb",     "-displayfd", std::to_string(fds[1]),
      "-screen",  "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-noreset", "-nolisten",  "tcp"};
  options.environment = {"PATH=/usr/bin:/bin"};
  options.stderrFile = logs_ / "xvfb.log";
  options.inheritedFd = fds[1];
  xvfb_ = std::make_unique<e2e::ChildProcess>(options);
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  char buffer[16];
  ssize_t got = 0;
  while ((number.empty() || number.back() != '\n') && poll(&ready, 1, 10000) > 0 &&
         (got = read(fds[0], buffer, sizeof buffer)) > 0) {
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    throw std::runtime_error("Xvfb did not start: " + ReadAll(logs_ / "xvfb.log"));
  }
  number.pop_back();
  displayName_ = ":" + number;
}

PulseServer::PulseServer() {
  const std::filesystem::path socket = home_ / "native";
  std::filesystem::create_directory(home_ / "run");
  e2e::ChildOptions options;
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
  pulse_ = std::make_unique<e2e::ChildProcess>(options);
  if (!e2e::WaitUntil([&] { return std::filesystem::exists(socket) || !pulse_->Running(); }) ||
      !pulse_->Running()) {
    throw std::runtime_error("pulseaudio did not start: " + ReadAll(home_ / "pulse.log"));
  }
}

std::vector<std::pair<std::string, std::string>> PulseServer::ClientEnvironment() const {
  return {{"SDL_AUDIODRIVER", "pulseaudio"},
          {"PULSE_SERVER", "unix:" + (home_ / "native").string()}};
}

int PulseServer::StreamCount() const {
  const std::string list = Output({"pactl", "list", "short", "sink-inputs"},
                                  {"PATH=/usr/bin:/bin", "HOME=" + home_.Path().string(),
                                   "PULSE_SERVER=unix:" + (home_ / "native").string()});
  int lines = 0;
  for (char c : list) {
    lines += c == '\n';
  }
  return lines;
}

e2e::RgbImage ReadRect(const e2e::ScreenProbe& probe, const e2e::PixelRect& rect) {
  Display* display = probe.Native();
  XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                            static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                            AllPlanes, ZPixmap);
  if (!image) {
    throw std::runtime_error("XGetImage of a part of the screen failed");
  }
  e2e::RgbImage picture(rect.width, rect.height);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      picture.Set(x, y, static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
    }
  }
  XDestroyImage(image);
  return picture;
}

std::filesystem::path WriteWrapper(const e2e::TempDir& directory,
                                   const std::vector<std::string>& commandBeforeRiddled) {
  std::filesystem::path script = directory / "riddled-wrapped";
  std::ofstream out(script);
  out << "#!/bin/sh\nexec";
  for (const std::string& word : commandBeforeRiddled) {
    out << " '" << word << "'";
  }
  out << " '" << RIDDLED_BINARY << "'\n";
  out.close();
  chmod(script.c_str(), 0755);
  return script;
}

std::set<std::string> RootPropertyNames(const e2e::ScreenProbe& probe) {
  Display* display = probe.Native();
  int count = 0;
  Atom* atoms = XListProperties(display, DefaultRootWindow(display), &count);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(display, atoms[i]);
    names.insert(name);
    XFree(name);
  }
  if (atoms) {
    XFree(atoms);
  }
  return names;
}

e2e::XWindowId SelectionOwner(const e2e::ScreenProbe& probe, const char* selection) {
  return XGetSelectionOwner(probe.Native(), XInternAtom(probe.Native(), selection, False));
}

bool Installed(const std::string& program) { return e2e::FindProgram(program).has_parent_path(); }

}  // namespace riddled::survive
