// An X11 desktop that asks for a larger scale through Xft.dpi, as 4K screens at 150 % and 200 %
// do: the frozen screen is still the desktop pixel for pixel, while the hole, the gun sight and
// the credit line are drawn at the scale, the hole under the gun sight's centre.
#include <gtest/gtest.h>

#include "tests/support/NamedCase.h"
#include "tests/support/Polling.h"
#include "tests/support/ScreenExpectations.h"
#include "tests/support/TestDesktop.h"

namespace riddled::test {
namespace {

using test::PrintTo;

struct ScaleCase {
  const char* name;
  const char* resources;
  float scale;
};

// Names the case in test listings, instead of dumping its bytes.
class ScaledX11Desktop : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledX11Desktop, DrawsItsOwnThingsAtTheScaleAndTheScreenAsItIs) {
  const ScaleCase& param = GetParam();
  TestDesktop desktop(XServerOptions{});
  desktop.Probe().SetResources(param.resources);
  desktop.SetScale(param.scale);
  RiddledProcess riddled(desktop.Riddled());

  RgbImage shown;
  ASSERT_TRUE(desktop.WaitUntilFrozen(riddled, &shown));
  EXPECT_TRUE(SameOutside(shown, desktop.Before(), CreditBox(param.scale)));
  // The letters grow with the scale in both directions.
  EXPECT_GE(BluePixelsIn(shown, CreditBox(param.scale)),
            static_cast<int>(100 * param.scale * param.scale));

  desktop.Probe().MovePointer(700, 400);
  PointerImage pointer;
  WaitUntil([&] {
    return static_cast<bool>(IsGunSight(pointer = desktop.Probe().Pointer(), param.scale));
  });
  EXPECT_TRUE(IsGunSight(pointer, param.scale));

  // Each hole exactly where the gun sight's centre was, the last one cut by the screen's corner.
  for (const auto& [x, y, button] : {std::tuple{700, 400, 1u}, {1001, 333, 3u}, {2, 718, 1u}}) {
    ASSERT_TRUE(desktop.Shoot(x, y, button)) << Describe(riddled);
  }
  EXPECT_EQ(desktop.PressAndWaitForExit(riddled), 0) << Describe(riddled);
  EXPECT_TRUE(WaitUntil([&] { return desktop.Probe().Screen() == desktop.Before(); }));
  EXPECT_TRUE(riddled.ProgramStderrLines().empty()) << Describe(riddled);
}

INSTANTIATE_TEST_SUITE_P(XftDpi, ScaledX11Desktop,
                         ::testing::Values(ScaleCase{"At192", "Xft.dpi:\t192\n", 2},
                                           ScaleCase{"At144", "Xcursor.size:\t24\nXft.dpi:\t144\n",
                                                     1.5f}),
                         test::kCaseName);

}  // namespace
}  // namespace riddled::test
