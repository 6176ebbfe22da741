// What the Wayland tests share: temporary folders, child processes, the private bus and PNGs.
#include "tests/wayland/TestSupport.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Gives the tests throwaway folders, child processes, a session bus of their own and pictures with
// known pixels. Process carries most of it: the child's stdout and stderr go to files in a
// TempDir, so they can be read while it runs and after it has ended. WaitUntil puts a time limit
// on the waits for a socket, an output line or an exit. A PrivateBus has to be up before a
// FakePortal, which is handed its address.
extern char** environ;

namespace riddled::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "riddled-test.XXXXXX").string();
  // mkdtemp creates the folder and replaces the X's in place, so afterwards the string holds the
  // real name.
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw for a file it cannot remove, which a destructor
  // could not let out.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives "", so pollers may read one that does not exist yet.
  text << in.rdbuf();
  return text.str();
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 bool withInput) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& e) {
      // Names are compared with their '=' included, so an extra "PATH=/x" replaces "PATH=/bin" but
      // leaves "PATHS=y" alone.
      return text.substr(0, text.find('=') + 1) == e.substr(0, e.find('=') + 1);
    });
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  // The pointers lead into the strings of environment, so nothing may be added to it from here on.
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);
  // Built before the fork, which leaves the child with system calls alone: allocating there could
  // block on a lock that another thread held at the fork.
  const std::string out = (files_.Path() / "stdout").string();
  const std::string err = (files_.Path() / "stderr").string();

  int pipeEnds[2] = {-1, -1};
  // A child that died must fail the write, not end the test program.
  if (withInput) signal(SIGPIPE, SIG_IGN);
  // Close-on-exec drops the child's own copies of both ends, while the dup2 copy on descriptor 0
  // stays. A child that kept the write end would not see the end of its input.
  if (withInput && pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int inFd = withInput ? pipeEnds[0] : open("/dev/null", O_RDONLY);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Its own process group, so that stopping it stops whatever it started too.
    setpgid(0, 0);
    // execve does not search PATH, so argv[0] has to be a path to the program.
    execve(args[0], args.data(), env.data());
    // _exit skips the parent's exit handlers and buffers copied by the fork. A program that could
    // not be started shows up as status 127.
    _exit(127);
  }
  if (withInput) {
    // With the parent's read end closed, writing to a child that has ended fails instead of
    // filling the pipe.
    close(pipeEnds[0]);
    input_ = pipeEnds[1];
  }
}

Process::~Process() {
  // Closed before Stop(), so a child reading its input sees the end of it first.
  if (input_ >= 0) close(input_);
  Stop();
}

void Process::Send(const std::string& line) {
  const std::string text = line + "\n";
  // A short write counts as a failure too, since the child would be left with half a line.
  if (input_ < 0 || write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot write to the process");
  }
}

void Process::Signal(int signal) {
  // Once status_ is set the child has been reaped and its number may belong to another process.
  if (!status_ && pid_ > 0) kill(pid_, signal);
}

void Process::Stop() {
  if (status_ || pid_ <= 0) {
    return;
  }
  // A negative number addresses the whole group. The second kill reaches a child that has not got
  // as far as setpgid, when the group does not exist yet.
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  if (!WaitFor(std::chrono::seconds(3))) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    WaitFor(std::chrono::seconds(3));
  }
}

std::optional<int> Process::WaitFor(std::chrono::milliseconds limit) {
  WaitUntil(
      [&] {
        // A child can be reaped once, so later calls answer from the stored status.
        if (status_) return true;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
          // An end by signal is reported as shells do it: SIGTERM, 15, gives 143.
          status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        return status_.has_value();
      },
      limit);
  // Empty when the child is still running at the limit.
  return status_;
}

std::string Process::Output() const { return ReadText(files_.Path() / "stdout"); }
std::string Process::Errors() const { return ReadText(files_.Path() / "stderr"); }

std::string Process::WaitForOutputLine(std::chrono::milliseconds limit) const {
  // A timeout is not reported: the caller gets what has been written so far and has to compare it.
  WaitUntil([&] { return Output().find('\n') != std::string::npos; }, limit);
  return Output();
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied before setenv, which may invalidate the pointer. If the variable was unset, old_ stays
  // empty and the destructor unsets it again.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the clock, so a limit of zero still gives one try.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PrivateBus::PrivateBus() {
  const fs::path socket = dir_.Path() / "bus";
  const fs::path config = dir_.Path() / "bus.conf";
  // The temporary stream is flushed and closed at the end of this statement, before the daemon
  // reads the file.
  std::ofstream(config)
      << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)"
      << socket.string() << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  // With --nofork the daemon stays the child that Process started, so stopping that child stops
  // the bus.
  daemon_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                                           "--config-file=" + config.string()});
  if (!WaitUntil([&] { return fs::exists(socket); }, std::chrono::seconds(10))) {
    throw std::runtime_error("dbus-daemon did not start: " + daemon_->Errors());
  }
  address_ = "unix:path=" + socket.string();
}

FakePortal::FakePortal(const PrivateBus& bus, const std::string& mode, const fs::path& pictures,
                       const fs::path& log, const std::string& stored)
    : process_(stored.empty() ? std::vector<std::string>{RIDDLED_FAKE_PORTAL, mode,
                                                         pictures.string(), log.string()}
                              : std::vector<std::string>{RIDDLED_FAKE_PORTAL, mode,
                                                         pictures.string(), log.string(), stored},
               {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}) {
  if (process_.WaitForOutputLine(std::chrono::seconds(10)) != "ready\n") {
    throw std::runtime_error("the fake portal did not start: " + process_.Errors());
  }
}

std::uint32_t PatternPixel(int x, int y) {
  const auto red = static_cast<std::uint32_t>(x & 0xff);
  const auto green = static_cast<std::uint32_t>(y & 0xff);
  // Red and green repeat after 256 pixels, so blue adds 16 per 256 columns and 64 per 256 rows:
  // (44, 10) has blue 8, (300, 10) has the same red and green but blue 24.
  const auto blue = static_cast<std::uint32_t>(((x >> 8) * 16 + (y >> 8) * 64 + 8) & 0xff);
  return 0xff000000u | (red << 16) | (green << 8) | blue;
}

platform::portal::PixelImage PatternImage(int width, int height) {
  platform::portal::PixelImage image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels[static_cast<std::size_t>(y) * width + x] = PatternPixel(x, y);
    }
  }
  return image;
}

void WritePng(const fs::path& file, const platform::portal::PixelImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  // Bytes in the order B, G, R, A are 0xAARRGGBB words on a little-endian machine, the layout
  // PatternPixel builds.
  png.format = PNG_FORMAT_BGRA;
  if (!png_image_write_to_file(&png, file.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("cannot write a PNG: ") + png.message);
  }
}

platform::portal::PixelImage ReadPng(const fs::path& file) {
  const std::string bytes = ReadText(file);
  return platform::portal::DecodePng(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace riddled::testing
