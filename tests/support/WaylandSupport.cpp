// What the Wayland tests share: output kept, the private bus, PNGs and the remotes' answer
// to a wait.
#include "tests/support/WaylandSupport.h"

#include <png.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "tests/support/SessionBusConfig.h"

namespace riddled::test {

namespace fs = std::filesystem;

// Starts child programs with their output sent to files in a temporary folder, so a test can read
// it while the child runs and after it has ended. The private bus is one such child; the fake
// portal is another, which finds the bus through an address in its environment, so the bus must be
// up first. Both constructors return only once their program has shown that it is ready, and
// otherwise throw with its standard error. The rest is a scoped environment variable, a computed
// test picture with PNG writing and reading, and a timed answer.
Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 bool withInput) {
  test::ChildOptions options;
  options.argv = argv;
  options.environment = test::EnvironmentWith(extraEnv);
  options.stdoutFile = files_ / "stdout";
  options.stderrFile = files_ / "stderr";
  options.input = withInput;
  child_ = std::make_unique<test::ChildProcess>(options);
}

void Process::Signal(int signal) {
  if (child_->Running()) kill(child_->Pid(), signal);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied into a string, because the setenv or unsetenv below may invalidate the pointer. A
  // variable set to nothing is kept as an empty string, apart from one that was not set.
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

// Running out of time is not reported: the caller gets whatever is there, perhaps nothing or half
// a line, and has to check it.
std::string Process::WaitForOutputLine(std::chrono::milliseconds limit) const {
  WaitUntil([&] { return Output().find('\n') != std::string::npos; }, limit);
  return Output();
}

PrivateBus::PrivateBus() {
  const fs::path socket = dir_.Path() / "bus";
  const fs::path config = dir_.Path() / "bus.conf";
  test::WriteSessionBusConfig(config, socket);
  daemon_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                                           "--config-file=" + config.string()});
  // The daemon makes the socket when it starts to listen, so the file's appearance is the sign
  // that clients can connect.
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
  // The whole output is compared, so anything printed before "ready" fails the start as well.
  if (process_.WaitForOutputLine(std::chrono::seconds(10)) != "ready\n") {
    throw std::runtime_error("the fake portal did not start: " + process_.Errors());
  }
}

// Red and green repeat every 256 pixels, and blue tells those tiles apart, four across and four
// down. At (300, 10) red is 44, green 10 and blue 16 + 8 = 24, which makes 0xff2c0a18.
std::uint32_t PatternPixel(int x, int y) {
  const auto red = static_cast<std::uint32_t>(x & 0xff);
  const auto green = static_cast<std::uint32_t>(y & 0xff);
  const auto blue = static_cast<std::uint32_t>(((x >> 8) * 16 + (y >> 8) * 64 + 8) & 0xff);
  return 0xff000000u | (red << 16) | (green << 8) | blue;
}

platform::formats::PixelBuffer PatternImage(int width, int height) {
  platform::formats::PixelBuffer image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels[static_cast<std::size_t>(y) * width + x] = PatternPixel(x, y);
    }
  }
  return image;
}

void WritePng(const fs::path& file, const platform::formats::PixelBuffer& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  // On a little-endian machine a 0xAARRGGBB number lies in memory as blue, green, red, alpha. The
  // row stride of 0 below means rows without gaps.
  png.format = PNG_FORMAT_BGRA;
  if (!png_image_write_to_file(&png, file.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("cannot write a PNG: ") + png.message);
  }
}

test::RgbImage ReadPng(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(file);
  const platform::formats::PixelBuffer decoded = platform::portal::DecodePng(bytes);
  test::RgbImage picture(decoded.width, decoded.height);
  for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
    // Drops the alpha byte, so that only colour counts in a comparison.
    picture.pixels[i] = decoded.pixels[i] & 0xffffff;
  }
  return picture;
}

// The flush of std::endl matters: output to a file or pipe is buffered, and a test polling for the
// line would not see it until the program ended.
void AnswerWaited(std::chrono::steady_clock::time_point start) {
  std::cout << "ok "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count()
            << std::endl;
}

}  // namespace riddled::test
