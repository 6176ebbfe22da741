// Costs inside the process, on the X screen named by DISPLAY: reading the screen, one shot's work
// and decoding the bang. Benchmarks are named after the screen size they ran on.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Form1.h"
#include "platform/NativePlatform.h"
#include "platform/Twips.h"
#include "platform/x11/X11Handles.h"
#include "platform/x11/X11Screen.h"
#include "resources/Pictures.h"

namespace riddled::bench {

namespace {

using platform::x11::DisplayHandle;
using platform::x11::ImageHandle;

struct ScreenSize {
  int width = 0;
  int height = 0;
};

ScreenSize SizeOfScreen() {
  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) {
    return {};
  }
  return {DisplayWidth(display.get(), 0), DisplayHeight(display.get(), 0)};
}

// A shared segment attached to the server, as the program makes one for its capture.
class Segment {
 public:
  Segment(Display* display, XImage* image) : display_(display) {
    const auto size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    shmctl(info_.shmid, IPC_RMID, nullptr);
    info_.readOnly = False;
    XShmAttach(display_, &info_);
    XSync(display_, False);
    image->data = info_.shmaddr;
    image->obdata = reinterpret_cast<char*>(&info_);
    image_ = image;
  }
  ~Segment() {
    XShmDetach(display_, &info_);
    XSync(display_, False);
    shmdt(info_.shmaddr);
    image_->data = nullptr;
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

 private:
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
};

ImageHandle ShmImage(Display* display, ScreenSize size) {
  return ImageHandle(XShmCreateImage(
      display, DefaultVisual(display, 0), static_cast<unsigned>(DefaultDepth(display, 0)), ZPixmap,
      nullptr, nullptr, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height)));
}

// The screen read the way the program does it at start-up: a connection, a fresh segment, one
// read, everything released.
void ProgramScreenRead(benchmark::State& state, ScreenSize size) {
  for (auto _ : state) {
    platform::x11::ReadX11Screen(
        {0, 0, size.width, size.height},
        [](std::span<const std::uint8_t> pixels, int) { benchmark::DoNotOptimize(pixels.data()); });
  }
}

// XShmGetImage into a segment made for this read alone: the server faults in fresh pages.
void ShmReadFreshSegment(benchmark::State& state, ScreenSize size) {
  DisplayHandle display(XOpenDisplay(nullptr));
  for (auto _ : state) {
    ImageHandle image = ShmImage(display.get(), size);
    Segment segment(display.get(), image.get());
    XShmGetImage(display.get(), DefaultRootWindow(display.get()), image.get(), 0, 0, AllPlanes);
    benchmark::DoNotOptimize(image->data[0]);
  }
}

// XShmGetImage into a segment that was used before.
void ShmReadReusedSegment(benchmark::State& state, ScreenSize size) {
  DisplayHandle display(XOpenDisplay(nullptr));
  ImageHandle image = ShmImage(display.get(), size);
  Segment segment(display.get(), image.get());
  XShmGetImage(display.get(), DefaultRootWindow(display.get()), image.get(), 0, 0, AllPlanes);
  for (auto _ : state) {
    XShmGetImage(display.get(), DefaultRootWindow(display.get()), image.get(), 0, 0, AllPlanes);
    benchmark::DoNotOptimize(image->data[0]);
  }
}

// The plain request: the pixels come back in the reply over the socket.
void PlainGetImage(benchmark::State& state, ScreenSize size) {
  DisplayHandle display(XOpenDisplay(nullptr));
  for (auto _ : state) {
    ImageHandle image(XGetImage(display.get(), DefaultRootWindow(display.get()), 0, 0,
                                static_cast<unsigned>(size.width),
                                static_cast<unsigned>(size.height), AllPlanes, ZPixmap));
    benchmark::DoNotOptimize(image->data[0]);
  }
}

// The program's window, shown over the screen with its first frame, as after start-up.
class Shown : public app::Form1 {
 public:
  explicit Shown(platform::Platform& platform) : app::Form1(platform) {
    Picture1.SetPicture(GetWindow().CaptureScreen());
    SetVisible(true);
    mmc.FileName = GetPlatform().ProgramDirectory() / "Boom.wav";
    mmc.Command("Open");
  }
  // What the event loop does after a press's handler: one present of the current frame.
  void Paint() { GetWindow().Present(CurrentFrame()); }
};

// A point for the n-th shot, spread over the screen in pixels.
std::pair<int, int> ShotPoint(long shot, ScreenSize size) {
  const long column = shot % 37;
  const long row = (shot / 37) % 23;
  return {static_cast<int>(size.width / 10 + column * (size.width * 8 / 10) / 37),
          static_cast<int>(size.height / 5 + row * (size.height * 7 / 10) / 23)};
}

// The screen read as the program makes it at start-up: the whole screen read ahead on a thread,
// in bands straight into a segment of the screen's size, then taken.
void ReadAhead(benchmark::State& state, ScreenSize size) {
  for (auto _ : state) {
    platform::x11::X11ScreenPrefetch prefetch;
    prefetch.Take({0, 0, size.width, size.height}, [](std::span<const std::uint8_t> pixels, int) {
      benchmark::DoNotOptimize(pixels.data());
    });
  }
}

// The start-up from the window on: the window and its pointer made (SDL itself is
// started once, before the loop), the screen read ahead meanwhile and kept as the background
// picture.
void WindowAndCapture(benchmark::State& state) {
  std::unique_ptr<platform::Platform> platform = platform::CreateNativePlatform();
  for (auto _ : state) {
    app::Form1 form(*platform);
    platform::PicturePtr picture = form.GetWindow().CaptureScreen();
    benchmark::DoNotOptimize(picture.get());
  }
}

// One whole shot as a press runs it: the sound restarted, the frame composed, the hole moved,
// the events run, the picture assigned, then the one present after the handler.
void Shot(benchmark::State& state, ScreenSize size) {
  std::unique_ptr<platform::Platform> platform = platform::CreateNativePlatform();
  Shown form(*platform);
  long shot = 0;
  for (auto _ : state) {
    const auto [x, y] = ShotPoint(shot++, size);
    const float scale = form.GetWindow().Scale();
    form.PMuz(platform::TwipsFromPixels(x, scale), platform::TwipsFromPixels(y, scale));
    form.Paint();
  }
}

// The picture part of a shot alone: compose, assign, present, with no sound.
void ComposeAssignPresent(benchmark::State& state, ScreenSize size) {
  std::unique_ptr<platform::Platform> platform = platform::CreateNativePlatform();
  Shown form(*platform);
  long shot = 0;
  for (auto _ : state) {
    platform::PicturePtr composed = form.GetWindow().Compose(form.CurrentFrame());
    const auto [x, y] = ShotPoint(shot++, size);
    const float scale = form.GetWindow().Scale();
    form.Image1.Left = platform::TwipsFromPixels(x, scale) - 240.0f;
    form.Image1.Top = platform::TwipsFromPixels(y, scale) - 250.0f;
    form.Picture1.SetPicture(std::move(composed));
    form.Paint();
  }
}

// The sound part of a shot alone: "Close", "Open" (the file read and decoded), "Play".
void SoundRestart(benchmark::State& state) {
  std::unique_ptr<platform::Platform> platform = platform::CreateNativePlatform();
  Shown form(*platform);
  for (auto _ : state) {
    form.mmc.Restart();
  }
}

}  // namespace

}  // namespace riddled::bench

int main(int argc, char** argv) {
  using namespace riddled::bench;
  // The sound goes nowhere, unpaced: only the program's own work is timed.
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  setenv("SDL_DISKAUDIODELAY", "0", 0);
  const ScreenSize size = SizeOfScreen();
  if (size.width == 0) {
    std::fprintf(stderr, "riddled_bench: needs an X display (bench/run starts one)\n");
    return 1;
  }
  std::string at = "/";
  at += std::to_string(size.width);
  at += "x";
  at += std::to_string(size.height);
  using benchmark::kMillisecond;
  benchmark::RegisterBenchmark(("ReadScreen_Program" + at).c_str(), ProgramScreenRead, size)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("ReadScreen_XShmFreshSegment" + at).c_str(), ShmReadFreshSegment,
                               size)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("ReadScreen_XShmReusedSegment" + at).c_str(), ShmReadReusedSegment,
                               size)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("ReadScreen_XGetImage" + at).c_str(), PlainGetImage, size)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("ReadScreen_ReadAhead" + at).c_str(), ReadAhead, size)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("WindowAndCapture" + at).c_str(), WindowAndCapture)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("Shot" + at).c_str(), Shot, size)->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("ComposeAssignPresent" + at).c_str(), ComposeAssignPresent, size)
      ->Unit(kMillisecond);
  benchmark::RegisterBenchmark(("SoundRestart" + at).c_str(), SoundRestart)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
