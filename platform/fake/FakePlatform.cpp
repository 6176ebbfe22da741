// The scripted, recording back end used by the unit tests.
#include "platform/fake/FakePlatform.h"

#include "platform/PlatformError.h"

namespace riddled::platform::fake {

// Stands in for a real window system by keeping names and positions instead of pixels. Each fake
// picture carries stamps, and this function flattens a frame's layers into one bottom-to-top list
// of stamps in window pixels, which Present stores and Compose puts into a new picture. Window and
// sound device both work on the platform's shared state: they take sizes, scale, events and
// failures from it and append to its one call log, so the order of calls across the two can be
// checked.
std::vector<Stamp> StampsOf(const Frame& frame, int width, int height, float scale) {
  std::vector<Stamp> stamps;
  for (const Layer& layer : frame) {
    const auto& picture = static_cast<const FakePicture&>(*layer.picture);
    // A layer wholly outside the window, or cut to nothing by its box or part, leaves no stamps.
    // One that shows even a single pixel leaves all of them, including stamps beyond its clip.
    if (Intersection(layer.Shown(scale), {0, 0, width, height}).Empty()) {
      continue;
    }
    for (const Stamp& stamp : picture.Stamps()) {
      // Positions add up through nesting: a stamp at (5, 0) in a picture composed earlier and
      // drawn at (10, 20) lands at (15, 20).
      stamps.push_back({stamp.name, layer.x + stamp.x, layer.y + stamp.y});
    }
  }
  return stamps;
}

int FakeWindow::WidthPixels() const { return platform_.widthPixels; }

int FakeWindow::HeightPixels() const { return platform_.heightPixels; }

float FakeWindow::Scale() const { return platform_.scale; }

std::vector<WindowPart> FakeWindow::Parts() const { return platform_.parts; }

std::filesystem::path FakePlatform::ProgramDirectory() {
  if (programDirectory.empty()) {
    throw PlatformError("failed to find the program's own folder", "scripted failure");
  }
  return programDirectory;
}

PicturePtr FakeWindow::CaptureScreen() {
  platform_.calls.push_back("CaptureScreen");
  if (!platform_.screenReadable) {
    throw PlatformError("failed to read the screen", "scripted failure");
  }
  return std::make_unique<FakePicture>("screen", platform_.widthPixels, platform_.heightPixels,
                                       std::vector<Stamp>{{"screen", 0, 0}});
}

void FakeWindow::Show() { platform_.calls.push_back("Show"); }

std::optional<Event> FakeWindow::NextEvent(bool wait) {
  // Only a waiting call with nothing queued brings in the next batch from later, one batch at a
  // time. A loop that polls without waiting therefore ends at the batch's end, and a wait with no
  // batch left returns empty instead of blocking.
  if (wait && platform_.events.empty() && !platform_.later.empty()) {
    platform_.events.assign(platform_.later.front().begin(), platform_.later.front().end());
    platform_.later.pop_front();
  }
  if (platform_.events.empty()) {
    return std::nullopt;
  }
  Event event = platform_.events.front();
  platform_.events.pop_front();
  return event;
}

void FakeWindow::Present(const Frame& frame) {
  platform_.calls.push_back("Present");
  shown = StampsOf(frame, platform_.widthPixels, platform_.heightPixels, platform_.scale);
  shownBoxes.clear();
  // Unlike shown, this keeps an entry for every layer, even an empty or off-window one, so the two
  // lists need not match by index.
  for (const Layer& layer : frame) {
    const Rect part = layer.Shown(platform_.scale);
    shownBoxes.push_back({static_cast<const FakePicture&>(*layer.picture).Name(), part.x, part.y,
                          part.width, part.height});
  }
  ++presents;
}

PicturePtr FakeWindow::Compose(const Frame& frame) {
  platform_.calls.push_back("Compose");
  return std::make_unique<FakePicture>(
      "frame" + std::to_string(++composed_), platform_.widthPixels, platform_.heightPixels,
      StampsOf(frame, platform_.widthPixels, platform_.heightPixels, platform_.scale));
}

PicturePtr FakeWindow::LoadPicture(std::span<const std::uint8_t> /*ico*/) {
  return std::make_unique<FakePicture>("icon", 32, 32, std::vector<Stamp>{{"icon", 0, 0}}, true);
}

// The height follows the scale: 33 logical pixels are 33 at scale 1 and 50 at 1.5 (49.5 rounded
// up). The width is wrapWidth, however short the text.
PicturePtr FakeWindow::RenderText(std::string_view text, const TextStyle& /*style*/,
                                  int wrapWidth) {
  platform_.calls.push_back("RenderText");
  // As tall as a line of the credit's letters at the display's scale.
  return std::make_unique<FakePicture>(std::string(text), wrapWidth,
                                       PixelsFromLogical(33, platform_.scale),
                                       std::vector<Stamp>{{"text", 0, 0}});
}

std::unique_ptr<Sound> FakeSoundDevice::Load(const std::filesystem::path& file) {
  // With forward slashes on every system, so the tests read the same on Windows.
  const std::string name = file.generic_string();
  // Logged before the failure check, so a refused load still shows in the calls.
  platform_.calls.push_back("Load " + name);
  if (failure) {
    throw PlatformError("failed to open " + name, *failure);
  }
  return std::make_unique<FakeSound>(name);
}

void FakeSoundDevice::Play(const Sound& sound) {
  const auto& fakeSound = static_cast<const FakeSound&>(sound);
  platform_.calls.push_back("Play " + fakeSound.file);
  playing = fakeSound.file;
}

void FakeSoundDevice::Stop() {
  platform_.calls.push_back("Stop");
  playing.reset();
}

FakePlatform::FakePlatform(float displayScale) : scale(displayScale), sound(*this) {}

std::unique_ptr<Window> FakePlatform::CreateWindow(const WindowSettings& windowSettings) {
  calls.push_back("CreateWindow");
  if (!displayPresent) {
    throw PlatformError("failed to open the display", "scripted failure");
  }
  settings = windowSettings;
  auto created = std::make_unique<FakeWindow>(*this);
  // The caller owns the window; this plain pointer is valid only while the caller keeps it.
  window = created.get();
  return created;
}

}  // namespace riddled::platform::fake
