// The portal client against a fake portal on a private bus: each way the exchange can end,
// with one clear reason, and no picture left on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/PlatformError.h"
#include "platform/portal/PortalAdvice.h"
#include "platform/portal/PortalScreen.h"
#include "tests/support/MuteSocket.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::platform::portal {
namespace {

using namespace std::chrono_literals;
using test::FakePortal;
using test::PrivateBus;
using test::ScopedEnv;
using test::TempDir;

// The window tests below ask for as many pixels as the area has units, so coordinates on this
// desktop can be handed to PatternPixel as they are.
const Rect kPatternDesktop{0, 0, 64, 48};

// `answerTimeout` bounds the wait for the portal's answer. `timeout` and `dialogTimeout` keep
// their own defaults here; tests that need others set them on the returned copy.
PortalOptions Options(const std::string& bus, std::chrono::milliseconds answerTimeout = 30s,
                      const std::string& desktop = "") {
  PortalOptions options;
  options.busAddress = bus;
  options.answerTimeout = answerTimeout;
  options.desktop = desktop;
  return options;
}

// The reason the whole read gives, or "(read)" when it succeeds.
std::string Failure(const PortalOptions& options) {
  try {
    // The window is the whole desktop and the callback drops the pixels, since only the outcome
    // matters here. Exceptions other than PlatformError pass through and fail the calling test.
    ReadPortalScreen(
        {0, 0, 64, 48}, kPatternDesktop, 64, 48, [](std::span<const std::uint8_t>, int) {},
        options);
  } catch (const PlatformError& error) {
    // Whatever went wrong, the headline must stay the same; only Why() differs between the cases.
    EXPECT_EQ(error.What(), "failed to read the screen");
    return error.Why();
  }
  return "(read)";
}

// Pictures and logs have separate folders, so an empty `pictures_` means that no picture was left.
// Each FakePortal is a local of a test body and is therefore gone before `bus_` is.
class ScreenshotPortalTest : public ::testing::Test {
 protected:
  // One file for the whole test. Tests that look into the log after each of several cases make a
  // folder per case instead, so lines of an earlier case can't count for a later one.
  std::filesystem::path Log() const { return logs_.Path() / "requests"; }
  PrivateBus bus_;
  TempDir pictures_;
  TempDir logs_;
};

TEST_F(ScreenshotPortalTest, EachFailingAnswerGivesOneReasonAndLeavesNoFile) {
  // A home without the pictures folder KDE's portal saves into.
  TempDir home;
  const ScopedEnv homeEnv("HOME", home.Path().string());
  // Without this variable the configuration folder defaults to `.config` under HOME, which is the
  // empty folder above. The settings of whoever runs the tests therefore can't name another
  // pictures folder.
  const ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
  const std::string allow = kAllowCommand;
  // The mode `refuse` leads to different reasons, depending on the store and the desktop. A stored
  // `no` is reported as a refusal on GNOME and KDE alike; a stored `yes` leaves the bare failure;
  // with no store, GNOME gets the command to run and KDE gets no advice.
  const struct {
    const char* name;
    const char* mode;
    const char* desktop;
    const char* stored;  // the permission store's answer; "" for no store on the bus
    // A std::string, because some reasons are put together at run time from the allow command or
    // the temporary home's path.
    std::string why;
  } cases[] = {
      {"refused by the stored answer", "refuse", "GNOME", "no",
       "the desktop refused: programs may not take screenshots, as its portal's permission store "
       "says; to allow them, run: " +
           allow},
      {"refused on KDE by the stored answer", "refuse", "KDE", "no",
       "the desktop refused: programs may not take screenshots, as its portal's permission store "
       "says; to allow them, run: " +
           allow},
      {"failed on GNOME without a stored answer", "refuse", "ubuntu:GNOME", "",
       "the desktop answered that the screenshot failed; to let programs take screenshots "
       "without asking, run: " +
           allow},
      {"failed though allowed", "refuse", "GNOME", "yes",
       "the desktop answered that the screenshot failed"},
      {"failed on KDE: no advice for GNOME", "refuse", "KDE", "",
       "the desktop answered that the screenshot failed"},
      {"cancelled on KDE without its pictures folder", "cancel", "KDE", "",
       "the desktop answered that the screenshot was cancelled; KDE's portal answers so when it "
       "cannot save the picture, and the folder it saves into, " +
           (home.Path() / "Pictures").string() + ", does not exist: create it"},
      {"cancelled on GNOME: no advice for KDE", "cancel", "GNOME", "",
       "the desktop answered that the screenshot was cancelled"},
      {"silent", "silent", "sway", "",
       "the screenshot portal did not answer within 400 ms; the desktop may be asking for "
       "permission to take screenshots"},
      {"silent where no desktop is named", "silent", "", "",
       "the screenshot portal did not answer within 400 ms; the desktop may be asking for "
       "permission to take screenshots, or the portal took another desktop's back end, which "
       "never answers here: XDG_CURRENT_DESKTOP names no desktop it knows (name yours to the "
       "session bus before the portal starts, as: dbus-update-activation-environment "
       "XDG_CURRENT_DESKTOP=wlroots, on a compositor built on wlroots such as cage)"},
      {"silent on GNOME", "silent", "GNOME", "",
       "the screenshot portal did not answer within 400 ms; the desktop may be asking for "
       "permission to take screenshots (GNOME's portal stops waiting for its dialog after 25 s, "
       "and an answer given later is not kept: start riddled again and choose Allow, or allow it "
       "in advance: " +
           allow + ")"},
      {"not a picture", "not-png", "GNOME", "",
       "the portal's screenshot file is not a PNG picture"},
      {"no picture", "no-uri", "GNOME", "", "the screenshot portal answered without a picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made inside the loop, so each portal is destroyed before the next one with another mode
    // comes up on the same bus.
    FakePortal portal(bus_, c.mode, pictures_.Path(), Log(), c.stored);
    // The silent rows spell out this limit as `400 ms`, so the number and those texts have to
    // change together.
    const std::string why = Failure(Options(bus_.Address(), 400ms, c.desktop));
    // Only the start is compared here, since the reason for `not-png` may go on after the expected
    // text. A reason shorter than expected is no problem for substr(); it just compares unequal.
    EXPECT_EQ(why.substr(0, c.why.size()), c.why);
    // Wrapped in std::string so that the text is compared and not two pointers. All the other
    // modes must match to the last character, which also catches advice that doesn't belong there.
    if (c.mode != std::string("not-png")) {
      EXPECT_EQ(why, c.why);
    }
    // This holds for `not-png` as well: its file is deleted even though its content is then
    // refused.
    EXPECT_TRUE(pictures_.Names().empty());
  }
  // A location that is not a file is refused before anything is opened.
  FakePortal portal(bus_, "http-uri", pictures_.Path(), Log());
  // Uses the default limit, as the portal does answer here and it is the location in the answer
  // that is refused.
  EXPECT_NE(Failure(Options(bus_.Address())).find("not a file:// URI"), std::string::npos);
}

// A "failed" that comes only when the portal's wait for its permission dialog runs out, with
// nothing stored, is nobody saying yes: a refusal, with what to do about it.
TEST_F(ScreenshotPortalTest, AFailureAsLateAsTheDialogsTimeOutIsARefusal) {
  const std::string advice = "; start riddled again and choose Allow, or allow them in advance: " +
                             std::string(kAllowCommand);
  // The portal answers alike in each row, and only `dialogTimeout` and the desktop change how that
  // is read. With 500 ms the answer comes later than the dialog's limit and counts as nobody
  // answering; with 5 s it comes sooner and is an ordinary failure. The `25 s` in the GNOME text
  // is fixed wording and doesn't follow the option.
  const struct {
    const char* name;
    const char* desktop;
    std::chrono::milliseconds dialogTimeout;
    std::string why;
  } cases[] = {
      {"on GNOME", "GNOME", 500ms,
       "the desktop refused: nobody answered its question whether programs may take "
       "screenshots (GNOME's portal asks for 25 s)" +
           advice},
      {"elsewhere", "sway", 500ms,
       "the desktop refused: nobody answered its question whether programs may take "
       "screenshots" +
           advice},
      {"sooner than the dialog's time-out", "GNOME", 5s,
       "the desktop answered that the screenshot failed; to let programs take screenshots "
       "without asking, run: " +
           std::string(kAllowCommand)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePortal portal(bus_, "refuse-late", pictures_.Path(), Log());
    // 10 s is well above both dialog limits, so the late answer is still waited for and the read
    // doesn't end as a time-out.
    PortalOptions options = Options(bus_.Address(), 10s, c.desktop);
    options.dialogTimeout = c.dialogTimeout;
    EXPECT_EQ(Failure(options), c.why);
    EXPECT_TRUE(pictures_.Names().empty());
  }
}

TEST_F(ScreenshotPortalTest, NamesTheMissingOrIdleBackEndOfTheDesktop) {
  TempDir portals;
  TempDir runtime;
  // The lookup is pointed at an empty folder, so back ends installed on the machine running the
  // tests don't change the reasons. Both folders are declared before the variables, so the
  // variables are restored before the folders go.
  const ScopedEnv portalsEnv("XDG_DESKTOP_PORTAL_DIR", portals.Path().string());
  const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path().string());
  // Writes a back end's description in the key file format portals use, where `UseIn` lists
  // desktops separated by semicolons. The stream is closed at once, so the file is complete when
  // the function returns.
  const auto describe = [&](const char* file, const char* name, const char* useIn) {
    std::ofstream(portals.Path() / file)
        << "[portal]\nDBusName=" << name
        << "\nInterfaces=org.freedesktop.impl.portal.Screenshot;org.freedesktop.impl.portal."
           "ScreenCast;\nUseIn="
        << useIn << "\n";
  };
  // The order of the rows matters: the first needs an empty folder, and the files written for the
  // second stay for the rest. In the last row both back ends are described, but neither lists KDE
  // in `UseIn`, so the reason is that none is installed for it.
  const struct {
    const char* name;
    const char* desktop;
    bool pipeWire;
    std::string why;
  } cases[] = {
      {"nothing installed", "sway", false,
       "the desktop portal has no screenshot service (no back end for this desktop implements "
       "org.freedesktop.portal.Screenshot; install xdg-desktop-portal-wlr)"},
      {"installed, without PipeWire", "sway", false,
       "the desktop's screenshot back end is installed but did not start "
       "(org.freedesktop.impl.portal.desktop.wlr is not on the session bus; "
       "xdg-desktop-portal-wlr needs PipeWire, which is not running)"},
      {"installed, with PipeWire", "sway", true,
       "the desktop's screenshot back end is installed but did not start "
       "(org.freedesktop.impl.portal.desktop.wlr is not on the session bus)"},
      {"installed for other desktops only", "KDE", false,
       "the desktop portal has no screenshot service (no back end for this desktop implements "
       "org.freedesktop.portal.Screenshot; install xdg-desktop-portal-kde)"},
  };
  // The portal itself has to be on the bus, or the reason would be that no portal is running. One
  // instance serves all the rows, as they differ only in files and desktop name.
  FakePortal portal(bus_, "no-screenshot", pictures_.Path(), Log());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name != std::string("nothing installed")) {
      describe("wlr.portal", "org.freedesktop.impl.portal.desktop.wlr", "wlroots;sway;Wayfire;");
      describe("gnome.portal", "org.freedesktop.impl.portal.desktop.gnome", "gnome");
    }
    // Clears what the row before may have left: the third row creates the file and the fourth must
    // start without it. Removing a file that isn't there is no error.
    std::filesystem::remove(runtime.Path() / "pipewire-0");
    // An empty plain file is enough to count as PipeWire running, so these cases rest on the name
    // being there and not on a connection.
    if (c.pipeWire) std::ofstream(runtime.Path() / "pipewire-0");
    EXPECT_EQ(Failure(Options(bus_.Address(), 30s, c.desktop)), c.why);
  }
}

TEST(PortalAdvice, TheDesktopIsTheFirstOneKnownInTheList) {
  // The name is a colon-separated list and upper or lower case makes no difference. In
  // `Unity:KDE:GNOME` the unknown first entry is skipped and KDE wins because it comes before
  // GNOME. A list with no known entry, or an empty one, gives Other.
  const struct {
    const char* name;
    Desktop desktop;
  } cases[] = {
      {"GNOME", Desktop::Gnome},
      {"ubuntu:GNOME", Desktop::Gnome},
      {"GNOME-Classic:GNOME", Desktop::Gnome},
      {"kde", Desktop::Kde},
      {"KDE", Desktop::Kde},
      {"sway", Desktop::Wlroots},
      {"Hyprland", Desktop::Wlroots},
      {"X-Cinnamon", Desktop::Other},
      {"", Desktop::Other},
      {"Unity:KDE:GNOME", Desktop::Kde},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DesktopFromName(c.name), c.desktop) << c.name;
  }
}

TEST_F(ScreenshotPortalTest, ReadsDecodesCropsAndDeletesThePicture) {
  FakePortal portal(bus_, "png", pictures_.Path(), Log());
  std::vector<std::uint32_t> seen;
  int seenPitch = 0;
  // The right half of a 64x48 desktop made of two 32x48 displays.
  ReadPortalScreen(
      {32, 0, 32, 48}, kPatternDesktop, 32, 48,
      [&](std::span<const std::uint8_t> pixels, int pitch) {
        // The span counts bytes, four to a pixel: 32 * 48 * 4 = 6144 bytes make 1536 pixels. They
        // are copied inside the callback so the test doesn't rely on the span afterwards, and by
        // memcpy because a byte span needn't be aligned for 32-bit values.
        seen.resize(pixels.size() / 4);
        std::memcpy(seen.data(), pixels.data(), pixels.size());
        seenPitch = pitch;
      },
      Options(bus_.Address()));
  // A pitch of 128 bytes means rows without padding. The index y * 32 + x below depends on that,
  // hence ASSERT.
  ASSERT_EQ(seenPitch, 32 * 4);
  ASSERT_EQ(seen.size(), 32u * 48u);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Column 0 of the result is column 32 of the desktop, so a crop from the left edge would
      // already fail at the first pixel.
      ASSERT_EQ(seen[static_cast<std::size_t>(y) * 32 + x] & 0xffffff,
                test::PatternPixel(32 + x, y) & 0xffffff)
          << x << "," << y;
    }
  }
  EXPECT_TRUE(pictures_.Names().empty());
  // Asked without a dialog, under a token of the client's own making.
  const std::string log = test::ReadText(Log());
  // rfind() from position 0 can only match at the very start, so this is a test for a prefix.
  EXPECT_EQ(log.rfind("token=riddled_", 0), 0u) << log;
  EXPECT_NE(log.find(" interactive=0\n"), std::string::npos) << log;
}

// Giving up isn't enough: the request must also be closed, or the portal would go on with a
// question nobody waits for.
TEST_F(ScreenshotPortalTest, WithdrawsARequestItNoLongerWaitsFor) {
  const struct {
    const char* name;
    bool stop;
    std::chrono::milliseconds answerTimeout;
    const char* why;
  } cases[] = {
      {"no answer in time", false, 300ms, "the screenshot portal did not answer within 300 ms"},
      // Stopped long before the answer's own limit.
      {"stopped", true, 30s, "stopped while waiting for the desktop's answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A log per case, or the `closed` line of the first case would satisfy the check of the
    // second.
    TempDir logs;
    FakePortal portal(bus_, "silent", pictures_.Path(), logs.Path() / "requests");
    PortalOptions options = Options(bus_.Address(), c.answerTimeout);
    const auto start = std::chrono::steady_clock::now();
    if (c.stop) {
      // False at first and true after 200 ms, so the stop arrives during the wait and not before
      // the request is made. The lambda refers to `start`, which lives as long as `options` is
      // used.
      options.stopRequested = [&] { return std::chrono::steady_clock::now() - start > 200ms; };
    }
    const std::string why = Failure(options);
    // Only the start is compared, because a time-out goes on with advice after this text.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    // For the stopped case this is what shows that the 30 s limit wasn't waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The fake portal may log the closing a moment after the read has returned, so the log is
    // polled for up to 5 s and not read just once.
    EXPECT_TRUE(test::WaitUntil(
        [&] {
          return test::ReadText(logs.Path() / "requests")
                     .find("closed /org/freedesktop/portal/desktop/request/") != std::string::npos;
        },
        5s))
        << test::ReadText(logs.Path() / "requests");
  }
}

TEST_F(ScreenshotPortalTest, OnlyTheFirstReadWaitsLongForAnAnswer) {
  // The first read may meet a permission dialog; later ones come while the window covers the
  // screen, and must not hold it for as long.
  FakePortal portal(bus_, "png-once", pictures_.Path(), Log());
  PortalOptions options = Options(bus_.Address(), 30s);
  // `answerTimeout` of 30 s holds for the first read, and this shorter limit for those after it.
  // The same reader must be used for both reads, since it is what knows which one is the first.
  options.timeout = 300ms;
  PortalScreenReader reader([](const Rect& area) { return area; }, options);
  const auto ignore = [](std::span<const std::uint8_t>, int) {};
  reader.Read({0, 0, 64, 48}, 64, 48, ignore);
  // Taken after the first read, so only the second one is timed.
  const auto start = std::chrono::steady_clock::now();
  try {
    reader.Read({0, 0, 64, 48}, 64, 48, ignore);
    ADD_FAILURE() << "the silent portal gave a picture";
  } catch (const PlatformError& error) {
    // The 300 ms in the reason shows which of the two limits ended the wait.
    EXPECT_EQ(error.Why().rfind("the screenshot portal did not answer within 300 ms", 0), 0u)
        << error.Why();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(ScreenshotPortalTest, TheFirstPictureAfterAPersonsAnswerIsTakenAgainOnceItSettles) {
  // For `asks` the count is traced so: the first picture is dimmed, the second differs from it,
  // and the third equals the second, which makes 3 requests.
  const struct {
    const char* mode;
    int requests;  // how many pictures the portal is asked for
  } cases[] = {
      // Answered at once: no dialog was up, and the picture is kept.
      {"png", 1},
      // Answered late, dimmed: the picture is taken again until two agree.
      {"asks", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir logs;
    FakePortal portal(bus_, c.mode, pictures_.Path(), logs.Path() / "requests");
    std::vector<std::uint32_t> seen;
    ReadFirstPortalScreen(
        {0, 0, 64, 48}, kPatternDesktop, 64, 48,
        [&](std::span<const std::uint8_t> pixels, int) {
          seen.resize(pixels.size() / 4);
          std::memcpy(seen.data(), pixels.data(), pixels.size());
        },
        Options(bus_.Address()));
    ASSERT_EQ(seen.size(), 64u * 48u);
    // Index 64 * 20 + 30 = 1310 is the pixel at x = 30, y = 20. One pixel is enough to tell the
    // dimmed picture from the settled one.
    EXPECT_EQ(seen[64 * 20 + 30] & 0xffffff, test::PatternPixel(30, 20) & 0xffffff);
    const std::string log = test::ReadText(logs.Path() / "requests");
    // The portal logs one line for each request, so counting line ends counts the pictures asked
    // for.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.requests) << log;
    // Every picture taken on the way has to be deleted, not just the one that was handed on.
    EXPECT_TRUE(pictures_.Names().empty());
  }
}

TEST_F(ScreenshotPortalTest, SaysWhenNoPortalIsRunning) {
  // No FakePortal is made, so the bus answers but nobody owns the portal's name. The desktop
  // passed in decides which back end package the advice names.
  EXPECT_EQ(Failure(Options(bus_.Address(), 30s, "KDE")),
            "no screenshot portal is running (org.freedesktop.portal.Desktop is not on the "
            "session bus; install xdg-desktop-portal and xdg-desktop-portal-kde)");
}

// Outside the fixture, as no private bus is wanted. The path lies in a fresh folder where nothing
// listens, so connecting itself fails.
TEST(ScreenshotPortalBus, SaysWhenThereIsNoBus) {
  TempDir dir;
  const std::string address = "unix:path=" + (dir.Path() / "no-bus").string();
  EXPECT_NE(Failure(Options(address)).find("cannot connect to the session bus"), std::string::npos);
}

TEST(ScreenshotPortalBus, GivesUpOnABusThatNeverSpeaks) {
  TempDir dir;
  const std::string path = (dir.Path() / "mute").string();
  // Something is there to connect to, unlike in the test above, but it never takes part in the
  // bus's opening exchange, so only a time limit can end the attempt.
  const test::MuteSocket mute(path);
  const auto start = std::chrono::steady_clock::now();
  PortalOptions options = Options("unix:path=" + path);
  // `timeout` governs the talk with the bus; `answerTimeout` is still 30 s here, so finishing
  // within 3 s shows that the short limit was the one applied.
  options.timeout = 300ms;
  const std::string why = Failure(options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_NE(why.find("did not answer within 300 ms"), std::string::npos) << why;
}

}  // namespace
}  // namespace riddled::platform::portal
