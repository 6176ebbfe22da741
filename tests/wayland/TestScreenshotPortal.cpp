// The portal client against a fake portal on a private bus: each way the exchange can end,
// with one clear reason, and no picture left on disk.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/PlatformError.h"
#include "platform/portal/PortalScreen.h"
#include "tests/wayland/TestSupport.h"

namespace riddled::platform::portal {
namespace {

using namespace std::chrono_literals;
using testing::FakePortal;
using testing::PrivateBus;
using testing::TempDir;

// Runs the portal client against buses made for the test and checks both what it returns and what
// it leaves behind. Failure() turns the thrown PlatformError into its reason, so the failure tests
// need only search that text. A FakePortal's mode picks how it answers, and its log file shows
// what the client asked for. The fixture's bus and folders are made before a test starts its
// portal and outlive it. The ScreenshotPortalBus tests do without the fixture: one address has no
// socket behind it, the other a socket that stays mute.
const Rect kPatternDesktop{0, 0, 64, 48};

// The reason the whole read gives, or "(read)" when it succeeds.
std::string Failure(const PortalOptions& options) {
  try {
    // The callback drops the pixels, since callers of Failure() care about the outcome alone.
    ReadPortalScreen(
        {0, 0, 64, 48}, kPatternDesktop, 64, 48, [](std::span<const std::uint8_t>, int) {},
        options);
  } catch (const PlatformError& error) {
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void.
    EXPECT_EQ(error.What(), "failed to read the screen");
    return error.Why();
  }
  return "(read)";
}

class ScreenshotPortalTest : public ::testing::Test {
 protected:
  // The log has a folder of its own, because a log beside the pictures would make
  // pictures_.Names() non-empty and fail the checks that no file is left.
  std::filesystem::path Log() const { return logs_.Path() / "requests"; }
  PrivateBus bus_;
  TempDir pictures_;
  TempDir logs_;
};

TEST_F(ScreenshotPortalTest, EachFailingAnswerGivesOneReasonAndLeavesNoFile) {
  const struct {
    const char* mode;
    const char* why;
  } cases[] = {
      {"refuse",
       "the desktop refused the screenshot; to let programs take screenshots without asking on "
       "GNOME, run: busctl --user call org.freedesktop.impl.portal.PermissionStore "
       "/org/freedesktop/impl/portal/PermissionStore org.freedesktop.impl.portal.PermissionStore "
       "SetPermission sbssas screenshot true screenshot \"\" 1 yes"},
      {"cancel", "the screenshot was cancelled"},
      {"silent", "the screenshot portal did not answer within 400 ms"},
      {"not-png", "the portal's screenshot file is not a PNG picture"},
      {"no-uri", "the screenshot portal answered without a picture"},
      {"http-uri", "not a file:// URI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Destroyed at the end of the pass, so the next case meets its own portal on the shared bus.
    FakePortal portal(bus_, c.mode, pictures_.Path(), Log());
    // The "silent" case quotes these 400 ms in its expected reason, so the two change together.
    const std::string why = Failure({.busAddress = bus_.Address(), .timeout = 400ms});
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_TRUE(pictures_.Names().empty());
  }
}

TEST_F(ScreenshotPortalTest, ReadsDecodesCropsAndDeletesThePicture) {
  FakePortal portal(bus_, "png", pictures_.Path(), Log());
  std::vector<std::uint32_t> seen;
  int seenPitch = 0;
  // The right half of a 64x48 desktop made of two 32x48 displays.
  ReadPortalScreen({32, 0, 32, 48}, kPatternDesktop, 32, 48,
                   [&](std::span<const std::uint8_t> pixels, int pitch) {
                     // The span is a view, so the pixels are copied out before the callback
                     // returns.
                     seen.resize(pixels.size() / 4);
                     std::memcpy(seen.data(), pixels.data(), pixels.size());
                     seenPitch = pitch;
                   },
                   {.busAddress = bus_.Address()});
  // Rows must be packed, 32 pixels of 4 bytes or 128 in all, for the index y * 32 + x below to
  // hold.
  ASSERT_EQ(seenPitch, 32 * 4);
  ASSERT_EQ(seen.size(), 32u * 48u);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Column 0 of the crop is column 32 of the desktop: x = 5, y = 7 must show the pattern at
      // (37, 7), which is 0x250708. The top byte is left out of the comparison.
      ASSERT_EQ(seen[static_cast<std::size_t>(y) * 32 + x] & 0xffffff,
                testing::PatternPixel(32 + x, y) & 0xffffff)
          << x << "," << y;
    }
  }
  EXPECT_TRUE(pictures_.Names().empty());
  // Asked without a dialog, under a token of the client's own making.
  const std::string log = testing::ReadText(Log());
  // rfind from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(log.rfind("token=riddled_", 0), 0u) << log;
  EXPECT_NE(log.find(" interactive=0\n"), std::string::npos) << log;
}

TEST_F(ScreenshotPortalTest, WithdrawsARequestThatTookTooLong) {
  FakePortal portal(bus_, "silent", pictures_.Path(), Log());
  const auto start = std::chrono::steady_clock::now();
  Failure({.busAddress = bus_.Address(), .timeout = 300ms});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // The fake portal writes its log from another process, perhaps after the client has already
  // returned, hence the polling.
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        return testing::ReadText(Log()).find("closed /org/freedesktop/portal/desktop/request/") !=
               std::string::npos;
      },
      5s))
      << testing::ReadText(Log());
}

TEST_F(ScreenshotPortalTest, SaysWhenNoPortalIsRunning) {
  EXPECT_NE(Failure({.busAddress = bus_.Address()}).find("no screenshot portal is running"),
            std::string::npos);
}

TEST(ScreenshotPortalBus, SaysWhenThereIsNoBus) {
  TempDir dir;
  const std::string address = "unix:path=" + (dir.Path() / "no-bus").string();
  EXPECT_NE(Failure({.busAddress = address}).find("cannot connect to the session bus"),
            std::string::npos);
}

TEST(ScreenshotPortalBus, GivesUpOnABusThatNeverSpeaks) {
  // A socket that takes connections into its backlog and never answers.
  TempDir dir;
  const std::string path = (dir.Path() / "mute").string();
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const auto start = std::chrono::steady_clock::now();
  // The kernel completes the connection without an accept(), so connecting succeeds and it is the
  // wait for an answer that has to run out.
  const std::string why = Failure({.busAddress = "unix:path=" + path, .timeout = 300ms});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_NE(why.find("did not answer within 300 ms"), std::string::npos) << why;
  close(listener);
}

}  // namespace
}  // namespace riddled::platform::portal
