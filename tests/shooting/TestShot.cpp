// Shooting on the fake back end: where the hole goes, the order of a shot's steps, the busy
// guard, Escape in the middle of a shot, and holes that accumulate in the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "platform/fake/FakePlatform.h"

namespace riddled::app {
namespace {

using platform::Event;
using platform::KeyDownEvent;
using platform::Modifiers;
using platform::MouseButton;
using platform::MouseDownEvent;
using platform::fake::FakePicture;
using platform::fake::FakePlatform;
using platform::fake::Stamp;

const std::string kPlay = "Play /opt/riddled/Boom.wav";

// A window that started (its first frame shown, the sound opened) and then took each batch of
// input as it came, one after another; direct calls to its handlers come after that.
struct Started {
  explicit Started(std::vector<std::vector<Event>> batches = {}, float scale = 1)
      : platform(scale), form(platform) {
    platform.later.assign(batches.begin(), batches.end());
    status = form.Run();
  }
  long Plays() const { return std::count(platform.calls.begin(), platform.calls.end(), kPlay); }
  // What was asked of the platform after start-up.
  std::vector<std::string> ShotCalls() const {
    auto opened =
        std::find(platform.calls.begin(), platform.calls.end(), "Load /opt/riddled/Boom.wav");
    return {opened + 1, platform.calls.end()};
  }
  std::vector<Stamp> Background() const {
    return static_cast<const FakePicture&>(*form.Picture1.GetPicture()).Stamps();
  }
  FakePlatform platform;
  Form1 form;
  int status = 0;
};

// The hole icon's places in a list of stamps.
std::vector<Stamp> Holes(const std::vector<Stamp>& stamps) {
  std::vector<Stamp> holes;
  std::copy_if(stamps.begin(), stamps.end(), std::back_inserter(holes),
               [](const Stamp& stamp) { return stamp.name == "icon"; });
  return holes;
}

TEST(Shot, PressesLandWhereTheyShouldFromEveryObject) {
  enum class Source { Shot, Picture1, Image1, Label1 };
  struct Case {
    const char* name;
    Source source;
    float X, Y;               // relative to the object pressed
    float holeLeft, holeTop;  // Image1 afterwards
  };
  const Case cases[] = {
      {"a shot at (3000, 2000)", Source::Shot, 3000, 2000, 2760, 1750},
      {"the background passes its own coordinates", Source::Picture1, 3000, 2000, 2760, 1750},
      {"the credit line adds its place", Source::Label1, 100, 50, 100, 40},
      {"the hole adds its place", Source::Image1, 0, 0, 2520, 1500},
      {"by the top-left corner the hole sticks out", Source::Picture1, 30, 15, -210, -235},
  };
  for (const Case& c : cases) {
    Started s;
    s.form.Image1.Left = 2760;
    s.form.Image1.Top = 1750;
    switch (c.source) {
      case Source::Shot:
        s.form.PMuz(c.X, c.Y);
        break;
      case Source::Picture1:
        s.form.Picture1.MouseDown(MouseButton::Left, {}, c.X, c.Y);
        break;
      case Source::Image1:
        s.form.Image1.MouseDown(MouseButton::Left, {}, c.X, c.Y);
        break;
      case Source::Label1:
        s.form.Label1.MouseDown(MouseButton::Left, {}, c.X, c.Y);
        break;
    }
    EXPECT_EQ(s.form.Image1.Left, c.holeLeft) << c.name;
    EXPECT_EQ(s.form.Image1.Top, c.holeTop) << c.name;
    EXPECT_EQ(s.Plays(), 1) << c.name;
  }
}

// A press at pixel (px, py) moves the hole's top-left corner 240 twips left of and 250 twips
// above the press: at scale 1, 16 pixels left and 16.67, rounded to 17, up. The 32-pixel hole is
// then centred on the pressed pixel's left edge horizontally and one pixel above it vertically,
// wherever the press lands, by the window's edges too. On a scaled display the hole is as much
// larger as the gun sight, and so is the way to its corner: its centre stays under the sight's.
TEST(Shot, HoleLandsUnderThePressedPixel) {
  struct Case {
    int x, y;
    float scale = 1;
    int left = 16;  // from the press to the hole's corner
    int up = 17;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {16, 17},
      {17, 16},
      {320, 240},
      {639, 479},
      {320, 240, 1.25f, 20, 21},
      {321, 241, 1.5f, 24, 25},
      {639, 479, 1.5f, 24, 25},
      {320, 240, 2, 32, 33},
  };
  for (const Case& c : cases) {
    Started s({{MouseDownEvent(c.x, c.y)}}, c.scale);
    EXPECT_EQ(Holes(s.platform.window->shown),
              (std::vector<Stamp>{{"icon", c.x - c.left, c.y - c.up}}))
        << "a press at (" << c.x << ", " << c.y << ") at scale " << c.scale;
  }
}

TEST(Shot, EveryButtonWithAnyKeysHeldShoots) {
  for (MouseButton button :
       {MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::Other}) {
    for (Modifiers modifiers :
         {Modifiers{}, Modifiers{.shift = true}, Modifiers{.ctrl = true}, Modifiers{.alt = true}}) {
      Started s({{MouseDownEvent(200, 100, button, modifiers)}});
      EXPECT_EQ(s.Plays(), 1);
      EXPECT_EQ(s.form.Image1.Left, 200 * 15 - 240);
    }
  }
}

TEST(Shot, SoundsThenTakesTheScreenThenMovesTheHoleThenCollects) {
  // An exposure waiting in the event pass shows what the window looks like during it.
  Started s({{MouseDownEvent(300, 200), platform::ExposedEvent()}});
  const std::vector<std::string> expected = {
      "Stop", "Load /opt/riddled/Boom.wav", kPlay, "Compose", "Present", "Present"};
  EXPECT_EQ(s.ShotCalls(), expected);
  // The screen was taken with the hole at its old place, above the window, so it shows none...
  EXPECT_TRUE(Holes(s.Background()).empty());
  EXPECT_EQ(s.Background().front(), (Stamp{"screen", 0, 0}));
  // ...and the hole had moved before the event pass ran.
  EXPECT_EQ(s.form.Image1.Left, 300 * 15 - 240);
  EXPECT_EQ(s.form.Image1.Top, 200 * 15 - 250);
  EXPECT_FALSE(s.form.Busy);
}

TEST(Shot, APressDuringTheEventPassIsDroppedNotQueued) {
  Started s({{MouseDownEvent(300, 200), MouseDownEvent(50, 60, MouseButton::Right)}});
  EXPECT_EQ(s.Plays(), 1);
  EXPECT_EQ(s.form.Image1.Left, 300 * 15 - 240);
  EXPECT_EQ(std::count(s.platform.calls.begin(), s.platform.calls.end(), "Compose"), 1);
  EXPECT_FALSE(s.form.Busy);
}

TEST(Shot, EscapeDuringTheEventPassEndsBeforeTheShotFinishes) {
  Started s({{MouseDownEvent(300, 200), KeyDownEvent(27), MouseDownEvent(10, 10)}});
  EXPECT_EQ(s.status, 0);
  EXPECT_TRUE(s.form.Busy);  // the shot's last step never ran
  EXPECT_EQ(static_cast<const FakePicture&>(*s.form.Picture1.GetPicture()).Name(), "screen");
  EXPECT_EQ(s.platform.events.size(), 1u);
}

TEST(Shot, HolesAccumulateInTheBackground) {
  Started s({{MouseDownEvent(100, 100)}, {MouseDownEvent(300, 150)}, {MouseDownEvent(500, 400)}});
  // The first background records no hole (it was above the window), the next two do.
  const std::vector<Stamp> background = s.Background();
  EXPECT_EQ(Holes(background), (std::vector<Stamp>{{"icon", 84, 83}, {"icon", 284, 133}}));
  EXPECT_EQ(background.front(), (Stamp{"screen", 0, 0}));
  EXPECT_EQ(s.form.Image1.Left, 500 * 15 - 240);
  // On the screen: the screen, two recorded holes, the credit line, the newest hole between.
  EXPECT_EQ(Holes(s.platform.window->shown),
            (std::vector<Stamp>{{"icon", 84, 83}, {"icon", 284, 133}, {"icon", 484, 383}}));
}

TEST(Shot, TwoShotsAtOnePlaceLeaveOneHoleImageThere) {
  Started s({{MouseDownEvent(250, 250)}, {MouseDownEvent(250, 250)}});
  EXPECT_EQ(Holes(s.Background()), (std::vector<Stamp>{{"icon", 234, 233}}));
  EXPECT_EQ(Holes(s.platform.window->shown),
            (std::vector<Stamp>{{"icon", 234, 233}, {"icon", 234, 233}}));
  EXPECT_EQ(s.Plays(), 2);
}

TEST(Shot, TheCreditLineIsRecordedUnderItself) {
  Started s({{MouseDownEvent(300, 300)}});
  const std::vector<Stamp> background = s.Background();
  EXPECT_NE(std::find(background.begin(), background.end(), Stamp{"text", 16, 16}),
            background.end());
}

}  // namespace
}  // namespace riddled::app
