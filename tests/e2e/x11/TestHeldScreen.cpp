// Holding the screen on real desktops: other programs' windows, window managers' shortcuts and
// grabs change nothing of the frozen desktop, and Escape always ends the program at once.
#include <gtest/gtest.h>

#include "tests/support/OtherClient.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using Chord = std::vector<std::string>;

// What each window manager binds to Escape with a modifier, and Super+Escape (mutter's) for all.
struct ManagerCase {
  WindowManager manager;
  std::vector<Chord> shortcuts;
};

void PrintTo(const ManagerCase& c, std::ostream* out) { *out << NameOf(c.manager); }

class HeldUnder : public ::testing::TestWithParam<ManagerCase> {};

// The picture of the screen once nothing has changed on it for a moment, compared with what
// it should show.
::testing::AssertionResult StillShows(TestDesktop& desktop, const RgbImage& expected) {
  return SameOutside(desktop.WaitUntilStill(), expected);
}

TEST_P(HeldUnder, WindowsThatOpenStayUnderAndEscapeStillEnds) {
  TestDesktop desktop({.windowManager = GetParam().manager});
  OtherClient other(desktop.Server().DisplayName());
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));

  // A window that opens while the program is up and stays, as a dialog or a terminal would; the
  // window manager raises it and gives it the focus.
  other.Open({100, 120, 420, 300}, 0x20c040);
  EXPECT_TRUE(StillShows(desktop, desktop.Before())) << "after a window opened";
  // One that opens and closes again, after which openbox and xfwm4 gave the focus to nobody.
  other.Close(other.Open({700, 300, 300, 200}, 0xc02040));
  EXPECT_TRUE(StillShows(desktop, desktop.Before())) << "after a window opened and closed";
  // An override-redirect one, as a notification or a menu is.
  other.Open({900, 40, 300, 80}, 0x4020c0, /*overrideRedirect=*/true);
  EXPECT_TRUE(StillShows(desktop, desktop.Before())) << "after a notification opened";
  // Keys and presses still go to the frozen picture alone, wherever the window manager moved
  // the focus (xmonad's and bspwm's focus changes make a client's own toolkit let go of its
  // grabs).
  EXPECT_TRUE(other.KeyboardHeldElsewhere()) << "the keyboard was free after windows opened";
  EXPECT_TRUE(other.PointerHeldElsewhere()) << "the pointer was free after windows opened";

  EXPECT_TRUE(IsGunSight(desktop.Probe().Pointer()));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

// The window manager's shortcuts on Escape act no more: the chord ends the program, and
// nothing the shortcut would have opened shows on the desktop given back.
TEST_P(HeldUnder, ShortcutsOnEscapeEndTheProgram) {
  TestDesktop desktop({.windowManager = GetParam().manager});
  for (const Chord& chord : GetParam().shortcuts) {
    std::string name;
    for (const std::string& key : chord) name += (name.empty() ? "" : "+") + key;
    SCOPED_TRACE(name);
    RiddledProcess riddled(desktop.Riddled());
    ASSERT_TRUE(desktop.WaitUntilFrozen(riddled));
    EXPECT_EQ(desktop.PressAndWaitForExit(riddled, chord), 0) << Describe(riddled);
    EXPECT_TRUE(StillShows(desktop, desktop.Before()));
  }
}

const Chord kSuperEscape{"Super_L", "Escape"};

INSTANTIATE_TEST_SUITE_P(
    Managers, HeldUnder,
    ::testing::Values(
        ManagerCase{WindowManager::Bare, {kSuperEscape}},
        ManagerCase{WindowManager::Openbox, {{"Alt_L", "Escape"}, kSuperEscape}},
        ManagerCase{
            WindowManager::Icewm,
            {{"Control_L", "Escape"}, {"Shift_L", "Escape"}, {"Alt_L", "Escape"}, kSuperEscape}},
        // Xfce's own bindings besides the window manager's.
        ManagerCase{WindowManager::Xfwm4,
                    {{"Control_L", "Escape"},
                     {"Control_L", "Alt_L", "Escape"},
                     {"Control_L", "Shift_L", "Escape"},
                     {"Alt_L", "Escape"},
                     kSuperEscape}},
        // With its compositor, which draws every window
        // itself, riddled's included.
        ManagerCase{WindowManager::Xfwm4Compositing, {{"Control_L", "Escape"}}},
        // Plasma's System Activity besides.
        ManagerCase{WindowManager::Kwin,
                    {{"Control_L", "Escape"}, {"Alt_L", "Escape"}, kSuperEscape}},
        ManagerCase{WindowManager::Mutter, {{"Alt_L", "Escape"}, kSuperEscape}},
        // Compositors beside openbox, which draw every window themselves.
        ManagerCase{WindowManager::OpenboxPicom, {{"Alt_L", "Escape"}}},
        ManagerCase{WindowManager::OpenboxXcompmgr, {{"Alt_L", "Escape"}}},
        // Tiling window managers that move the focus to every window they map; bspwm's keys are
        // sxhkd's, which binds Super+Escape here.
        ManagerCase{WindowManager::Xmonad, {{"Alt_L", "Escape"}, kSuperEscape}},
        ManagerCase{WindowManager::Bspwm, {kSuperEscape}}),
    [](const auto& test) { return std::string(NameOf(test.param.manager)); });

class ScreenSaverUnder : public ::testing::TestWithParam<WindowManager> {};

// A full-screen override-redirect window that was there first, and keeps drawing and raising
// itself, as a screensaver does, goes under the frozen picture and stays there.
TEST_P(ScreenSaverUnder, GoesUnderAndStaysThere) {
  TestDesktop desktop({.windowManager = GetParam()});
  OtherClient saver(desktop.Server().DisplayName());
  const XWindowId window =
      saver.Open({0, 0, desktop.Probe().Width(), desktop.Probe().Height()}, 0x305070, true);
  const RgbImage before = desktop.WaitUntilStill();
  RiddledProcess riddled(desktop.Riddled());
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  EXPECT_TRUE(SameOutside(shown, before));
  for (std::uint32_t colour : {0x503070u, 0x705030u, 0x307050u}) {
    saver.Fill(window, colour);
    saver.Raise(window);
    EXPECT_TRUE(StillShows(desktop, before)) << "after the saver drew " << std::hex << colour;
  }
  EXPECT_TRUE(IsGunSight(desktop.Probe().Pointer()));
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(Managers, ScreenSaverUnder,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Icewm,
                                           WindowManager::Kwin, WindowManager::Mutter,
                                           WindowManager::OpenboxPicom,
                                           WindowManager::OpenboxXcompmgr),
                         [](const auto& test) { return std::string(NameOf(test.param)); });

// Another program's grab at start, as an open menu holds one: nothing covers the live desktop
// while it lasts; once it ends the program freezes the desktop as it is then, and works.
TEST(OthersGrab, IsWaitedForWithTheDesktopLive) {
  TestDesktop desktop({.windowManager = WindowManager::Openbox});
  OtherClient menu(desktop.Server().DisplayName());
  const XWindowId menuWindow = menu.Open({300, 200, 200, 300}, 0xd0d0d0, true);
  ASSERT_TRUE(menu.GrabInput());
  RiddledProcess riddled(desktop.Riddled());
  ASSERT_TRUE(WaitUntil([&] {
    return !riddled.ProgramStderrLines().empty() || !riddled.Running();
  })) << "riddled never said it waits";
  EXPECT_EQ(riddled.ProgramStderrLines(),
            std::vector<std::string>{
                "riddled: waiting for another program to let go of the keyboard and pointer"});
  EXPECT_FALSE(desktop.Probe().ViewableWindowOf(riddled.Pid())) << "the desktop was covered";

  menu.Close(menuWindow);
  menu.ReleaseInput();
  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  // The desktop as it is now, without the menu the user closed meanwhile.
  EXPECT_TRUE(SameOutside(shown, desktop.Before()));
  ASSERT_TRUE(desktop.Shoot(900, 600)) << Describe(riddled);
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
}

// One copy holds a screen at a time: a second one started meanwhile says so in one line and
// ends before it covers anything, and the screen is free again once the first has ended.
TEST(TwoCopies, TheSecondEndsWithOneLineBeforeCoveringAnything) {
  TestDesktop desktop({});
  const std::vector<std::string> already{
      "riddled: failed to cover the screen: riddled is already running on this screen"};
  {
    RiddledProcess first(desktop.Riddled());
    ASSERT_TRUE(desktop.WaitUntilFrozen(first));
    desktop.Probe().WatchForMaps();
    RiddledProcess second(desktop.Riddled());
    EXPECT_EQ(second.WaitForExit(10s), 1) << Describe(second);
    EXPECT_EQ(second.ProgramStderrLines(), already);
    EXPECT_FALSE(desktop.Probe().SawAMap()) << "the second copy showed a window";
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(desktop.PressAndWaitForExit(first), 0) << Describe(first);
  }
  // Started together: exactly one of them takes the screen.
  RiddledProcess one(desktop.Riddled());
  RiddledProcess other(desktop.Riddled());
  ASSERT_TRUE(WaitUntil([&] { return !one.Running() || !other.Running(); }));
  RiddledProcess& ended = one.Running() ? other : one;
  RiddledProcess& holding = one.Running() ? one : other;
  EXPECT_EQ(ended.WaitForExit(0ms), 1) << Describe(ended);
  EXPECT_EQ(ended.ProgramStderrLines(), already);
  ASSERT_TRUE(desktop.WaitUntilFrozen(holding));
  EXPECT_EQ(desktop.PressAndWaitForExit(holding), 0) << Describe(holding);
}

}  // namespace
}  // namespace riddled::test
