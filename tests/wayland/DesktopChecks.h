// What the Wayland desktop tests look for on the screen, whichever compositor drew it: the
// desktop unchanged, the credit's blue, the gun sight as the pointer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/portal/PixelImage.h"
#include "tests/wayland/TestSupport.h"

namespace riddled::testing {

struct Box {
  int left;
  int top;
  int right;  // exclusive
  int bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where the credit may draw, from the form's stored layout.
inline constexpr Box kCreditBox{16, 16, 450, 98};

// The 32x32 square the pointer's picture covers when its centre is at (x, y).
inline Box Around(int x, int y) { return {x - 16, y - 16, x + 16, y + 16}; }

std::uint32_t At(const platform::portal::PixelImage& image, int x, int y);

// Every pixel outside the `skip` boxes the same in both pictures; describes the first that is
// not, or gives "" when there is none.
std::string FirstDifference(const platform::portal::PixelImage& a,
                            const platform::portal::PixelImage& b, std::initializer_list<Box> skip);

// Checks, with gtest's assertions, that the credit line is drawn in blue over `before`: what it
// covers loses red and green and gains blue, and enough of it is solid blue.
void ExpectCredit(const platform::portal::PixelImage& before,
                  const platform::portal::PixelImage& frozen);

// Checks that the gun sight's black and white pixels are drawn with their centre at (x, y).
void ExpectGunSight(const platform::portal::PixelImage& withPointer, int x, int y);

// A desktop's remote helper (riddled_gnome_remote, riddled_kwin_remote): lines in, "ok" out.
class RemoteControl {
 public:
  // `work` is a folder for the screenshots on their way.
  RemoteControl(const std::string& binary, std::filesystem::path work);

  // The screen, with the pointer drawn in when asked; "portal-shot" where the helper has it.
  platform::portal::PixelImage Screen(bool withPointer = false);
  platform::portal::PixelImage ScreenThrough(const std::string& command);
  void Move(int x, int y);
  void Click();
  // Sends a command and waits for its "ok"; throws std::runtime_error on anything else.
  void Command(const std::string& line);

 private:
  Process remote_;
  std::filesystem::path work_;
  int commands_ = 0;
};

}  // namespace riddled::testing
