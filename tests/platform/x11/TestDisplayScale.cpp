// The display scale an X11 desktop sets through Xft.dpi, read as toolkits read it.
#include <gtest/gtest.h>

#include "platform/x11/X11DisplayScale.h"

namespace riddled::platform::x11 {
namespace {

TEST(X11DisplayScale, IsXftDpiOverNinetySixAndOneWithoutIt) {
  const struct {
    const char* resources;  // as `xrdb -query` lists them; nullptr: none set at all
    float scale;
  } cases[] = {
      {nullptr, 1},
      {"", 1},
      {"Xft.dpi:\t96\n", 1},
      {"Xft.dpi:\t192\n", 2},
      {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t144\n", 1.5f},
      {"Xft.dpi: 120", 1.25f},
      // A wildcard reaches it too, as it reaches Xft's own lookup.
      {"*dpi:\t192\n", 2},
      {"Xft.dpi:\tlarge\n", 1},
      {"Xft.dpi:\t72\n", 1},  // the carried pictures are never shrunk
      {"Xft.hinting:\t1\n", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayScaleFromResources(c.resources), c.scale)
        << (c.resources ? c.resources : "(none)");
  }
}

}  // namespace
}  // namespace riddled::platform::x11
