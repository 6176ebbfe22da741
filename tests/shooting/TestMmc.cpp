// The sound control's words on the fake sound device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/FakePlatform.h"
#include "shooting/Mmc.h"

namespace riddled::shooting {
namespace {

using platform::fake::FakePlatform;

// Each case starts with a fresh FakePlatform, so its log holds that case's calls alone. The log is
// compared whole and in order, so an extra call fails a case just as a missing one does.
TEST(Mmc, EachWordDoesWhatItSays) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> calls;
    bool playing;
  };
  // The lowercase "play" in the last row pins down that words are matched by case: after "Open" it
  // must log nothing, where "Play" would log a call.
  const Case cases[] = {
      {"open alone plays nothing", {"Open"}, {"Load b.wav"}, false},
      {"play after open", {"Open", "Play"}, {"Load b.wav", "Play b.wav"}, true},
      {"close stops", {"Open", "Play", "Close"}, {"Load b.wav", "Play b.wav", "Stop"}, false},
      {"play after close is silent", {"Open", "Close", "Play"}, {"Load b.wav", "Stop"}, false},
      {"open after close starts over",
       {"Open", "Play", "Close", "Open", "Play"},
       {"Load b.wav", "Play b.wav", "Stop", "Load b.wav", "Play b.wav"},
       true},
      {"play twice restarts",
       {"Open", "Play", "Play"},
       {"Load b.wav", "Play b.wav", "Play b.wav"},
       true},
      {"other words do nothing", {"Open", "Pause", "play", "Stop", "Eject"}, {"Load b.wav"}, false},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    Mmc mmc(platform);
    mmc.FileName = "b.wav";
    for (const std::string& word : c.words) mmc.Command(word);
    EXPECT_EQ(platform.calls, c.calls) << c.name;
    EXPECT_EQ(platform.sound.playing.has_value(), c.playing) << c.name;
  }
}

// The first Restart follows an Open with no Play, yet still logs a Stop. One Load from Open and
// two rounds of Stop, Load, Play make the seven calls.
TEST(Mmc, RestartIsCloseOpenPlay) {
  FakePlatform platform;
  Mmc mmc(platform);
  mmc.FileName = "b.wav";
  mmc.Command("Open");
  mmc.Restart();
  mmc.Restart();
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"Load b.wav", "Stop", "Load b.wav", "Play b.wav", "Stop",
                                      "Load b.wav", "Play b.wav"}));
}

TEST(Mmc, ASoundThatCannotPlayIsReportedOnceAndShootingGoesOnSilently) {
  FakePlatform platform;
  // Set before the first Open, so that no word in this test meets a working device.
  platform.sound.failure = "no such file";
  Mmc mmc(platform);
  mmc.FileName = "/opt/riddled/Boom.wav";
  mmc.Command("Open");
  // Each Restart opens again, so the device is tried repeatedly after the failed Open, and still
  // only one warning may appear.
  for (int shot = 0; shot < 5; ++shot) mmc.Restart();
  // An ASSERT, because warnings[0] below must not be read from an empty list.
  ASSERT_EQ(platform.warnings.size(), 1u);
  EXPECT_EQ(platform.warnings[0],
            "failed to open /opt/riddled/Boom.wav: no such file; carrying on without sound");
  EXPECT_FALSE(platform.sound.playing);
}

}  // namespace
}  // namespace riddled::shooting
