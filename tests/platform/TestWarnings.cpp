// Warnings on the fake back end: each concern said once, the first time, as one line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"

namespace riddled::platform {
namespace {

using fake::FakePlatform;

TEST(Warnings, EachConcernIsSaidOnceTheFirstTime) {
  FakePlatform platform;
  platform.Warn(Concern::Sound, "Boom.wav: No such file or directory");
  // New words, but sound has already been warned about, so this is dropped: what is remembered is
  // the concern, not the text.
  platform.Warn(Concern::Sound, "no sound device");
  platform.Warn(Concern::Text, "failed to render the credit line");
  platform.Warn(Concern::Sound, "Boom.wav: No such file or directory");
  platform.Warn(Concern::Capture, "failed to compose the frame");
  platform.Warn(Concern::Text, "failed to render the credit line");
  platform.Warn(Concern::Input, "waiting for another program");
  platform.Warn(Concern::Capture, "failed to compose the frame");
  // One line for each concern, in the order the concerns first came up.
  EXPECT_EQ(platform.warnings,
            (std::vector<std::string>{
                "Boom.wav: No such file or directory", "failed to render the credit line",
                "failed to compose the frame", "waiting for another program"}));
}

TEST(Warnings, ReachTheBackEndAsOneLine) {
  FakePlatform platform;
  // Both control characters come out as visible escapes; each doubled backslash in the expected
  // literal is a single one in the text.
  platform.Warn(Concern::Sound, "/home/a\nb/Boom.wav: \x1b[2Jgone");
  EXPECT_EQ(platform.warnings, (std::vector<std::string>{"/home/a\\nb/Boom.wav: \\x1b[2Jgone"}));
}

// The sound device warns from its own thread while the window's thread may warn too.
TEST(Warnings, FromManyThreadsAtOnceAreStillSaidOnce) {
  // Declared before the threads, so it is destroyed only after they have been joined.
  FakePlatform platform;
  std::vector<std::jthread> threads;
  // 16000 calls in all, of which two may get through.
  for (int thread = 0; thread < 8; ++thread) {
    threads.emplace_back([&] {
      for (int time = 0; time < 1000; ++time) {
        platform.Warn(Concern::Sound, "no sound device");
        platform.Warn(Concern::Capture, "failed to compose the frame");
      }
    });
  }
  // Destroying a jthread joins it, so no thread can still be adding a warning when the list is
  // read.
  threads.clear();
  EXPECT_EQ(platform.warnings.size(), 2u);
}

}  // namespace
}  // namespace riddled::platform
