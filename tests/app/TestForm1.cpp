// The window on the fake back end: its layout, start-up, activation and Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "platform/PlatformError.h"
#include "platform/fake/FakePlatform.h"

namespace riddled::app {
namespace {

using platform::KeyDownEvent;
using platform::Modifiers;
using platform::MouseDownEvent;
using platform::fake::FakePicture;
using platform::fake::FakePlatform;

const FakePicture& PictureOf(const forms::Image& image) {
  return static_cast<const FakePicture&>(*image.GetPicture());
}

TEST(Form1, StartsWithItsStoredLayoutAndNoHoleInSight) {
  FakePlatform platform;
  Form1 form(platform);
  EXPECT_EQ(platform.settings.caption, "Form1");
  EXPECT_FALSE(form.Busy);
  EXPECT_FALSE(form.mmc.Visible);
  // Each object's box in twips, as stored: the hole's is its 32-pixel picture's.
  const struct {
    const char* object;
    const forms::Control& control;
    float left, top, width, height;
  } stored[] = {
      {"Picture1", form.Picture1, 0, 0, 1575, 975},
      {"Image1", form.Image1, 1800, -1000, 480, 480},
      {"Label1", form.Label1, 240, 240, 6495, 1215},
  };
  for (const auto& box : stored) {
    SCOPED_TRACE(box.object);
    EXPECT_EQ(box.control.Left, box.left);
    EXPECT_EQ(box.control.Top, box.top);
    EXPECT_EQ(box.control.Width, box.width);
    EXPECT_EQ(box.control.Height, box.height);
  }
  EXPECT_EQ(form.Label1.Caption.rfind("Программист: ", 0), 0u);
  const platform::TextStyle& style = form.Label1.Style;
  EXPECT_EQ(style.font.name, "Arial");
  EXPECT_EQ(style.font.points, 21.75f);
  EXPECT_TRUE(style.font.bold && style.font.italic);
  EXPECT_EQ(style.font.charset, 204);
  EXPECT_EQ(style.colour.red + style.colour.green, 0);
  EXPECT_EQ(style.colour.blue, 255);

  form.Run();
  // The whole hole picture lies above the window's top edge.
  EXPECT_LE(form.Image1.Top + form.Image1.Height, 0);
  for (const platform::fake::Stamp& stamp : platform.window->shown) EXPECT_NE(stamp.name, "icon");
}

TEST(Form1, TakesTheDesktopBeforeShowingAndShowsExactlyThat) {
  FakePlatform platform;
  Form1 form(platform);
  form.Run();
  const auto& calls = platform.calls;
  const auto capture = std::find(calls.begin(), calls.end(), "CaptureScreen");
  const auto show = std::find(calls.begin(), calls.end(), "Show");
  ASSERT_NE(capture, calls.end());
  EXPECT_LT(capture, show);
  EXPECT_EQ(PictureOf(form.Picture1).Name(), "screen");
  EXPECT_EQ(platform.window->shown.front(), (platform::fake::Stamp{"screen", 0, 0}));
}

TEST(Form1, ActivationSpansTheBackgroundOverTheWindowAndOpensTheSoundOnce) {
  FakePlatform platform;
  platform.widthPixels = 1920;
  platform.heightPixels = 1080;
  Form1 form(platform);
  platform.events = {KeyDownEvent('A')};
  form.Run();
  EXPECT_EQ(form.Picture1.Width, form.Width());
  EXPECT_EQ(form.Picture1.Height, form.Height());
  EXPECT_EQ(form.Width(), 28800);
  EXPECT_EQ(form.mmc.FileName, "/opt/riddled/Boom.wav");
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "Load /opt/riddled/Boom.wav"),
            1);
  // The sound device is set up after the first frame is on the screen.
  const auto firstPresent = std::find(platform.calls.begin(), platform.calls.end(), "Present");
  const auto load =
      std::find(platform.calls.begin(), platform.calls.end(), "Load /opt/riddled/Boom.wav");
  EXPECT_LT(firstPresent, load);
  EXPECT_FALSE(platform.sound.playing);
}

// On a scaled display the frozen desktop is shown one captured pixel on one screen pixel, while
// the hole and the credit line are laid out in twips at the display's scale: the hole lands
// under the press (the gun sight's centre) at its scaled size, the credit's box grows with it.
TEST(Form1, LaysItsObjectsOutAtTheDisplaysScaleAndTheScreenPixelForPixel) {
  using platform::fake::DrawnBox;
  struct Case {
    float scale;
    DrawnBox hole;    // after a press at (700, 400)
    DrawnBox credit;  // its letters, a line of them as the fake renders it, clipped to the box
  };
  const Case cases[] = {
      {1, {"icon", 684, 383, 32, 32}, {"", 16, 16, 433, 33}},
      {1.25f, {"icon", 680, 379, 40, 40}, {"", 20, 20, 541, 41}},
      {1.5f, {"icon", 676, 375, 48, 48}, {"", 24, 24, 650, 50}},
      {2, {"icon", 668, 367, 64, 64}, {"", 32, 32, 866, 66}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    FakePlatform platform;
    platform.widthPixels = 3840;
    platform.heightPixels = 2160;
    platform.scale = c.scale;
    Form1 form(platform);
    platform.later = {{MouseDownEvent(700, 400)}};
    form.Run();
    EXPECT_EQ(form.Width(), 3840 * 15 / c.scale);
    const std::vector<DrawnBox>& shown = platform.window->shownBoxes;
    ASSERT_EQ(shown.size(), 3u);
    // The last shot's frame as the bottom layer, over the whole window, unscaled.
    EXPECT_EQ(shown[0], (DrawnBox{"frame1", 0, 0, 3840, 2160}));
    EXPECT_EQ(shown[1], c.hole);
    DrawnBox credit = c.credit;
    credit.name = form.Label1.Caption;
    EXPECT_EQ(shown[2], credit);
  }
}

// Outputs side by side at different scales, each showing its part of the window at its own
// (Wayland): a hole lands under the press at the scale of the output pressed on, and the credit
// line is drawn at its output's; the window's one scale is the top-left output's.
TEST(Form1, OnOutputsOfDifferentScalesEachDrawsAtItsOwn) {
  using platform::WindowPart;
  using platform::fake::DrawnBox;
  struct Case {
    const char* name;
    float windowScale;
    std::vector<WindowPart> parts;
    int pressX, pressY;
    DrawnBox hole;
    DrawnBox credit;
  };
  const WindowPart left1{{0, 0, 1280, 720}, 1};
  const WindowPart right2{{2560, 0, 2560, 1440}, 2};
  const WindowPart left2{{0, 0, 2560, 1440}, 2};
  const WindowPart right1{{2560, 0, 1280, 720}, 1};
  // clang-format off
  const Case cases[] = {
      {"1 then 2, pressed on 2", 1, {left1, right2}, 2560 + 700, 400,
       {"icon", 2560 + 668, 367, 64, 64}, {"", 16, 16, 433, 33}},
      {"1 then 2, pressed on 1", 1, {left1, right2}, 700, 400,
       {"icon", 684, 383, 32, 32}, {"", 16, 16, 433, 33}},
      {"2 then 1, pressed on 1", 2, {left2, right1}, 2560 + 700, 400,
       {"icon", 2560 + 684, 383, 32, 32}, {"", 32, 32, 866, 66}},
      {"2 then 1, pressed on 2", 2, {left2, right1}, 700, 400,
       {"icon", 668, 367, 64, 64}, {"", 32, 32, 866, 66}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.scale = c.windowScale;
    platform.parts = c.parts;
    platform.widthPixels =
        std::max(c.parts[0].pixels.width, c.parts[1].pixels.x + c.parts[1].pixels.width);
    platform.heightPixels = 1440;
    Form1 form(platform);
    platform.later = {{MouseDownEvent(c.pressX, c.pressY)}};
    form.Run();
    // What shows: the frame whole, and each object once, on its part.
    std::vector<DrawnBox> shown;
    for (const DrawnBox& box : platform.window->shownBoxes) {
      if (box.width > 0 && box.height > 0) shown.push_back(box);
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (DrawnBox{"frame1", 0, 0, platform.widthPixels, 1440}));
    EXPECT_EQ(shown[1], c.hole);
    DrawnBox credit = c.credit;
    credit.name = form.Label1.Caption;
    EXPECT_EQ(shown[2], credit);
  }
}

TEST(Form1, EscapeEndsWithAnyModifiersAndNoOtherKeyDoesAnything) {
  struct Case {
    int key;
    Modifiers modifiers;
    bool ends;
  };
  const Case cases[] = {
      {27, {}, true},
      {27, {.shift = true}, true},
      {27, {.ctrl = true}, true},
      {27, {.alt = true}, true},
      {27, {.shift = true, .ctrl = true, .alt = true}, true},
      {'A', {}, false},
      {'Q', {.ctrl = true}, false},
      {13, {}, false},
      {0, {.alt = true}, false},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    Form1 form(platform);
    platform.events = {KeyDownEvent(c.key, c.modifiers), MouseDownEvent(10, 10)};
    const int status = form.Run();
    if (c.ends) {
      EXPECT_EQ(status, 0) << c.key;
      EXPECT_EQ(platform.events.size(), 1u) << "the press after Escape was handled";
    } else {
      EXPECT_NE(status, 0) << c.key << " ended the program";
      // Every shot silences the sound first. This press comes before the sound is opened, so
      // nothing plays.
      EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "Stop"), 1)
          << "the press after key " << c.key << " did not shoot";
    }
  }
}

// Without a folder of its own the program looks for its sound nowhere else, says so once, and
// shoots in silence.
TEST(Form1, AProgramFolderTheSystemDoesNotTellLeavesItSilentAndShooting) {
  FakePlatform platform;
  platform.programDirectory.clear();
  Form1 form(platform);
  platform.later = {{MouseDownEvent(100, 100)}, {MouseDownEvent(300, 200)}};
  form.Run();
  EXPECT_EQ(platform.warnings,
            (std::vector<std::string>{"failed to find the program's own folder: scripted failure; "
                                      "carrying on without sound"}));
  EXPECT_EQ(std::count_if(platform.calls.begin(), platform.calls.end(),
                          [](const std::string& call) { return call.starts_with("Load"); }),
            0);
  EXPECT_NE(form.Image1.Top, -1000) << "the shots moved no hole";
}

TEST(Form1, AnUnreadableScreenStopsStartUpBeforeTheWindowShows) {
  FakePlatform platform;
  platform.screenReadable = false;
  Form1 form(platform);
  EXPECT_THROW(form.Run(), platform::PlatformError);
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "Show"), 0);
}

TEST(Form1, NoDisplayStopsBeforeAnything) {
  FakePlatform platform;
  platform.displayPresent = false;
  try {
    Form1 form(platform);
    ADD_FAILURE() << "a form without a display";
  } catch (const platform::PlatformError& error) {
    EXPECT_EQ(error.What(), "failed to open the display");
  }
  // Nothing was asked of the platform after the window failed: no picture, no screen read, no
  // sound device.
  EXPECT_EQ(platform.calls, std::vector<std::string>{"CreateWindow"});
  EXPECT_EQ(platform.window, nullptr);
}

}  // namespace
}  // namespace riddled::app
