// A back end with no display and no sound card: it takes scripted input and records what the
// program asked of it, so that every handler can be tested without a window system.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace riddled::platform::fake {

// Where a base picture ended up: in a frame on screen, or inside a composed picture.
struct Stamp {
  std::string name;
  int x = 0;
  int y = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
  // As a failed test shows it.
  friend void PrintTo(const Stamp& stamp, std::ostream* out) {
    *out << stamp.name << " at (" << stamp.x << ", " << stamp.y << ")";
  }
};

class FakePicture : public Picture {
 public:
  FakePicture(std::string name, int width, int height, std::vector<Stamp> stamps = {},
              bool logical = false)
      : name_(std::move(name)),
        width_(width),
        height_(height),
        stamps_(std::move(stamps)),
        logical_(logical) {}
  int WidthPixels() const override { return width_; }
  int HeightPixels() const override { return height_; }
  bool Logical() const override { return logical_; }
  const std::string& Name() const { return name_; }
  // The base pictures it is made of, itself included when it is one.
  const std::vector<Stamp>& Stamps() const { return stamps_; }

 private:
  std::string name_;
  int width_;
  int height_;
  std::vector<Stamp> stamps_;
  bool logical_;
};

// Where one layer of a frame was drawn, clipped to its box: the picture's name and the pixels.
struct DrawnBox {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const DrawnBox&, const DrawnBox&) = default;
  // As a test's failure message shows it.
  friend std::ostream& operator<<(std::ostream& out, const DrawnBox& box) {
    return out << box.name.substr(0, 16) << " at (" << box.x << "," << box.y << ") " << box.width
               << "x" << box.height;
  }
};

// Flattens a frame into the base pictures it shows, each at its place on a window of the given
// size and display scale; a layer whose shown part lies wholly outside the window shows nothing.
std::vector<Stamp> StampsOf(const Frame& frame, int width, int height, float scale);

class FakePlatform;

class FakeWindow : public Window {
 public:
  explicit FakeWindow(FakePlatform& platform) : platform_(platform) {}
  int WidthPixels() const override;
  int HeightPixels() const override;
  float Scale() const override;
  std::vector<WindowPart> Parts() const override;
  PicturePtr CaptureScreen() override;
  void Show() override;
  std::optional<Event> NextEvent(bool wait) override;
  void Present(const Frame& frame) override;
  PicturePtr Compose(const Frame& frame) override;
  PicturePtr LoadPicture(std::span<const std::uint8_t> ico) override;
  PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth) override;

  // What the last Present showed, and where each of its layers was drawn.
  std::vector<Stamp> shown;
  std::vector<DrawnBox> shownBoxes;
  int presents = 0;

 private:
  FakePlatform& platform_;
  int composed_ = 0;
};

class FakeSound : public Sound {
 public:
  explicit FakeSound(std::string loaded) : file(std::move(loaded)) {}
  std::string file;
};

class FakeSoundDevice : public SoundDevice {
 public:
  explicit FakeSoundDevice(FakePlatform& platform) : platform_(platform) {}
  std::unique_ptr<Sound> Load(const std::filesystem::path& file) override;
  void Play(const Sound& sound) override;
  void Stop() override;

  // When set, Load fails with this reason.
  std::optional<std::string> failure;
  // The file playing now, if any.
  std::optional<std::string> playing;

 private:
  FakePlatform& platform_;
};

class FakePlatform : public Platform {
 public:
  // On a display of the given scale.
  explicit FakePlatform(float displayScale = 1.0f);
  std::unique_ptr<Window> CreateWindow(const WindowSettings& settings) override;
  SoundDevice& Sound() override { return sound; }
  std::filesystem::path ProgramDirectory() override;

  // Scripted input: events waiting for the program, delivered in order. When they are used up,
  // a blocking wait takes the next batch of `later`, as if it arrived while the program idled;
  // once those are gone too it reports that the window system went away, which ends Run.
  std::deque<Event> events;
  std::deque<std::vector<Event>> later;
  int widthPixels = 640;
  int heightPixels = 480;
  // The display's scale; a test may change it while the program runs.
  float scale = 1.0f;
  // The window's parts at scales of their own, as Window::Parts.
  std::vector<WindowPart> parts;
  bool screenReadable = true;
  bool displayPresent = true;
  // Empty: the system does not tell, and ProgramDirectory throws.
  std::filesystem::path programDirectory = "/opt/riddled";

  // Every operation asked for, in order: "CreateWindow", "CaptureScreen", "Show", "Present",
  // "Compose", "Load <file>", "Play <file>", "Stop".
  std::vector<std::string> calls;
  // The lines said through Warn, as the user would read them.
  std::vector<std::string> warnings;
  WindowSettings settings;
  FakeWindow* window = nullptr;  // owned by the form
  FakeSoundDevice sound;

 protected:
  void Say(std::string_view line) override { warnings.emplace_back(line); }
};

}  // namespace riddled::platform::fake
