// The forms layer on the fake back end: stacking, hit-testing, DoEvents, End and painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/FakePlatform.h"
#include "platform/forms/Form.h"
#include "platform/forms/Image.h"
#include "platform/forms/Label.h"

namespace riddled::forms {
namespace {

using platform::ClosedEvent;
using platform::Event;
using platform::ExposedEvent;
using platform::KeyDownEvent;
using platform::kKeyEscape;
using platform::MouseDownEvent;
using platform::fake::FakePicture;
using platform::fake::FakePlatform;

// Three overlapping objects, from the bottom: a full-window image, a small image, a label.
class ThreeLayerForm : public Form {
 public:
  explicit ThreeLayerForm(platform::Platform& platform) : Form(platform, {}) {
    bottom.SetPicture(std::make_unique<FakePicture>("bottom", 640, 480));
    // Like the hole: a picture in logical pixels.
    middle.SetPicture(std::make_unique<FakePicture>("middle", 32, 32,
                                                    std::vector<platform::fake::Stamp>{}, true));
    middle.Left = 1500;  // 100 px
    middle.Top = 1500;
    top.Left = 1800;  // 120 px, overlapping the middle image's right part
    top.Top = 1500;
    top.Width = 3000;
    top.Height = 600;
    AddImage(bottom);
    AddImage(middle);
    AddLabel(top);
    for (const auto& [control, named] : {std::pair<Control*, const char*>{&bottom, "bottom"},
                                         {&middle, "middle"},
                                         {&top, "top"}}) {
      control->MouseDown = [this, name = named](platform::MouseButton, platform::Modifiers, float X,
                                                float Y) {
        presses.push_back(std::string(name) + " " + std::to_string(static_cast<int>(X)) + "," +
                          std::to_string(static_cast<int>(Y)));
        if (onPress) onPress();
      };
    }
  }
  void Load() override {
    log.push_back("Load");
    SetVisible(true);
  }
  void Activate() override { log.push_back("Activate"); }
  void KeyDown(int keyCode, platform::Modifiers) override {
    log.push_back("KeyDown " + std::to_string(keyCode));
    if (keyCode == platform::kKeyEscape) End();
  }

  Image bottom;
  Image middle;
  Label top;
  std::vector<std::string> log;
  std::vector<std::string> presses;
  std::function<void()> onPress;
};

TEST(Form, PressGoesToTheTopmostObjectInItsOwnTwips) {
  struct Case {
    int x, y;
    std::string expected;
  };
  const Case cases[] = {
      {0, 0, "bottom 0,0"},
      {639, 479, "bottom 9585,7185"},
      {100, 100, "middle 0,0"},      // the middle image's corner
      {119, 131, "middle 285,465"},  // last pixel of the middle image left of the label
      {120, 100, "top 0,0"},         // the label lies over the middle image
      {131, 139, "top 165,585"},
      {320, 139, "bottom 4800,2085"},  // just right of the label's 200 px
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    ThreeLayerForm form(platform);
    platform.events.push_back(MouseDownEvent(c.x, c.y));
    form.Run();
    ASSERT_EQ(form.presses.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(form.presses[0], c.expected) << c.x << "," << c.y;
  }
}

TEST(Form, InvisibleObjectsAreNeitherHitNorDrawn) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  form.top.Visible = false;
  platform.events.push_back(MouseDownEvent(125, 101));
  form.Run();
  EXPECT_EQ(form.presses, std::vector<std::string>{"middle 375,15"});
  for (const platform::fake::Stamp& stamp : platform.window->shown) EXPECT_NE(stamp.name, "text");
}

TEST(Form, ActivatesOnceAfterShowingAndBeforeTheFirstEvent) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  platform.events = {KeyDownEvent('A'), KeyDownEvent(kKeyEscape)};
  EXPECT_EQ(form.Run(), 0);
  EXPECT_EQ(form.log, (std::vector<std::string>{"Load", "Activate", "KeyDown 65", "KeyDown 27"}));
  EXPECT_EQ(platform.calls[0], "CreateWindow");
  EXPECT_EQ(platform.calls[1], "Show");
  EXPECT_EQ(platform.calls[2], "RenderText");  // the first frame needs the label's letters
  EXPECT_EQ(platform.calls[3], "Present");
}

TEST(Form, DoEventsRunsEveryWaitingEventThenReturns) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  bool inside = false;
  form.onPress = [&] {
    if (inside) return;
    inside = true;
    form.DoEvents();
    form.log.push_back("DoEvents returned with " + std::to_string(platform.events.size()) +
                       " waiting");
    inside = false;
  };
  platform.events = {MouseDownEvent(5, 5), MouseDownEvent(6, 6), KeyDownEvent('B'),
                     MouseDownEvent(7, 7)};
  form.Run();
  EXPECT_EQ(form.presses.size(), 3u);
  EXPECT_EQ(form.log.back(), "DoEvents returned with 0 waiting");
}

TEST(Form, EndInsideDoEventsRunsNoFurtherHandler) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  bool returned = false;
  form.onPress = [&] {
    form.DoEvents();
    returned = true;
  };
  platform.events = {MouseDownEvent(5, 5), KeyDownEvent(kKeyEscape), MouseDownEvent(6, 6)};
  EXPECT_EQ(form.Run(), 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(form.presses.size(), 1u);
  EXPECT_EQ(platform.events.size(), 1u);  // the press after Escape was never taken
}

TEST(Form, PaintsOncePerPassAndDoEventsOnlyForExposure) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  int presentsSeenInside = -1;
  form.onPress = [&] {
    form.middle.Left = 0;
    form.DoEvents();  // nothing exposed: the move is not painted half-done
    presentsSeenInside = platform.window->presents;
  };
  const Event exposed = ExposedEvent();
  platform.events = {MouseDownEvent(300, 300), MouseDownEvent(301, 301), MouseDownEvent(302, 302)};
  form.Run();
  // One paint on showing, then one for the whole burst, drained before painting.
  EXPECT_EQ(presentsSeenInside, 1);
  EXPECT_EQ(platform.window->presents, 2);

  FakePlatform exposedPlatform;
  ThreeLayerForm exposedForm(exposedPlatform);
  exposedForm.onPress = [&] {
    exposedPlatform.events.push_back(exposed);
    exposedForm.DoEvents();
    presentsSeenInside = exposedPlatform.window->presents;
  };
  exposedPlatform.events = {MouseDownEvent(300, 300)};
  exposedForm.Run();
  EXPECT_EQ(presentsSeenInside, 2);
}

TEST(Form, ClosingTheWindowEndsLikeEnd) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  platform.events = {ClosedEvent(), MouseDownEvent(1, 1)};
  EXPECT_EQ(form.Run(), 0);
  EXPECT_TRUE(form.presses.empty());
}

TEST(Form, LosingTheWindowSystemEndsWithFailure) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  EXPECT_NE(form.Run(), 0);
}

// Windows tells a window when the user changes the display's scale: from the next paint on, a
// picture of screen pixels is still drawn one to one (its object takes its new size in twips),
// a picture of logical pixels is enlarged anew, the letters are rendered again at the new
// size, and a press is measured at the new scale.
TEST(Form, FollowsAChangeOfTheDisplaysScaleFromTheNextPaintOn) {
  using platform::fake::DrawnBox;
  FakePlatform platform;
  platform.scale = 1.5f;
  ThreeLayerForm form(platform);
  form.onPress = [&] { platform.scale = 2; };
  platform.events = {MouseDownEvent(1, 1)};
  platform.later = {{MouseDownEvent(200, 200)}};
  form.Run();
  EXPECT_EQ(form.bottom.Width, 640 * 7.5f);
  EXPECT_EQ(form.middle.Width, 480);
  // The middle image stays at 1500 twips, 200 pixels now, and 64 pixels wide; the label's box
  // is 3000 × 600 twips, 400 × 80 pixels, and its letters were rendered for it.
  EXPECT_EQ(platform.window->shownBoxes, (std::vector<DrawnBox>{{"bottom", 0, 0, 640, 480},
                                                                {"middle", 200, 200, 64, 64},
                                                                {"", 240, 200, 400, 66}}));
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "RenderText"), 2);
  // The second press, at pixel 200, is 1500 twips from the left: the middle image's corner.
  EXPECT_EQ(form.presses, (std::vector<std::string>{"bottom 10,10", "middle 0,0"}));
}

// A picture that says when it is released.
class WatchedPicture : public FakePicture {
 public:
  WatchedPicture(std::string name, int width, int height, bool& released)
      : FakePicture(std::move(name), width, height), released_(released) {}
  ~WatchedPicture() override { released_ = true; }
  WatchedPicture(const WatchedPicture&) = delete;
  WatchedPicture& operator=(const WatchedPicture&) = delete;

 private:
  bool& released_;
};

TEST(Form, AnImageTakesThePicturesSizeAndReleasesTheOldOne) {
  FakePlatform platform;
  ThreeLayerForm form(platform);
  bool oldReleased = false;
  bool newReleased = false;
  form.middle.SetPicture(std::make_unique<WatchedPicture>("old", 8, 8, oldReleased));
  form.middle.Width = 1;
  form.middle.SetPicture(std::make_unique<WatchedPicture>("wide", 64, 10, newReleased));
  EXPECT_TRUE(oldReleased) << "the old picture outlives its replacement";
  EXPECT_FALSE(newReleased);
  EXPECT_EQ(form.middle.Width, 960);
  EXPECT_EQ(form.middle.Height, 150);
  EXPECT_EQ(static_cast<const FakePicture*>(form.middle.GetPicture())->Name(), "wide");
}

}  // namespace
}  // namespace riddled::forms
