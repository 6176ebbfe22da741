// What the Wayland desktop tests look for on the screen, whichever compositor drew it: the
// desktop unchanged, the credit's blue, the gun sight as the pointer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/IconPicture.h"
#include "tests/support/RgbImage.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::test {

// Where the credit may draw, from the form's stored layout.
inline constexpr PixelRect kCreditBox{16, 16, 434, 82};

// The 32x32 square the pointer's picture covers when its centre is at (x, y).
inline PixelRect Around(int x, int y) { return {x - 16, y - 16, 32, 32}; }

// Where a press's hole lands at scale 1: its 32x32 picture's top-left corner is 16 pixels left
// of and 17 above the pixel pressed.
inline PixelRect HoleAt(int x, int y) { return {x - 16, y - 17, 32, 32}; }

// Every pixel outside the `skip` boxes the same in both pictures; describes the first that is
// not, or gives "" when there is none.
std::string FirstDifference(const RgbImage& a, const RgbImage& b,
                            std::initializer_list<PixelRect> skip);

// Whether enough of the credit's box is solid blue for the credit to be drawn whole: not while
// a compositor still fades the window in.
bool CreditDrawn(const RgbImage& screen);

// Checks, with gtest's assertions, that the credit line is drawn in blue over `before`: what it
// covers loses red and green and gains blue, and enough of it is solid blue.
void ExpectCredit(const RgbImage& before, const RgbImage& frozen);

// Checks that the gun sight's black and white pixels are drawn with their centre at (x, y).
void ExpectGunSight(const RgbImage& withPointer, int x, int y);

// A 32-pixel picture enlarged to `side` pixels by nearest neighbour, with its top-left corner at
// (left, top): the pixels of `screen` inside it that differ from it, its clear pixels aside.
long PictureDifferences(const RgbImage& screen, const ShownPixels& picture, int left, int top,
                        int side);

// The screen of a wlroots compositor as grim takes it with `options` (a PNG in `work` on its
// way); throws std::runtime_error when grim fails.
RgbImage GrimScreen(const std::filesystem::path& work,
                    const std::vector<std::string>& options = {});

// A desktop's remote helper (riddled_gnome_remote, riddled_kwin_remote): lines in, "ok" out.
class RemoteControl {
 public:
  // `work` is a folder for the screenshots on their way.
  RemoteControl(const std::string& binary, std::filesystem::path work);

  // The screen, with the pointer drawn in when asked; "portal-shot" where the helper has it.
  RgbImage Screen(bool withPointer = false);
  RgbImage ScreenThrough(const std::string& command);
  void Move(int x, int y);
  void Click();
  // Sends a command and waits for its "ok"; throws std::runtime_error on anything else.
  void Command(const std::string& line);

 private:
  Process remote_;
  std::filesystem::path work_;
  int commands_ = 0;
};

}  // namespace riddled::test
