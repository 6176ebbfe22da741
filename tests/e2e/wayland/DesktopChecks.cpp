// What the Wayland desktop tests look for on the screen.
#include "tests/e2e/wayland/DesktopChecks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "resources/Pictures.h"
#include "tests/support/IconPicture.h"

namespace riddled::test {

// Judges screenshots pixel by pixel and fetches them, either by running grim once or through a
// helper process that stays up between commands. FirstDifference scans row by row and names the
// topmost, then leftmost, pixel that differs; it, PictureDifferences and CreditDrawn hand a result
// back, while the two Expect functions report through gtest. Both ways of taking a picture pass it
// through screen.png in the work folder, so two at once must not share a folder. RemoteControl
// sends every request through Command, which returns only once that request is answered.
std::string FirstDifference(const RgbImage& a, const RgbImage& b,
                            std::initializer_list<PixelRect> skip) {
  if (a.width != b.width || a.height != b.height) return "the sizes differ";
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool skipped = false;
      for (const PixelRect& box : skip) skipped = skipped || box.Contains(x, y);
      if (!skipped && a.At(x, y) != b.At(x, y)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

namespace {

// The pixel of a 32-pixel picture under the centre of pixel `at` of its enlarged copy.
int SourceOf(int at, int side) { return (2 * at + 1) * 32 / (2 * side); }

}  // namespace

long PictureDifferences(const RgbImage& screen, const ShownPixels& picture, int left, int top,
                        int side) {
  long differences = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Integer arithmetic picks the source pixel under each centre: at side 48, screen pixels 0,
      // 1 and 2 give 32/96, 96/96 and 160/96, so source pixels 0, 1 and 1.
      const Shown pixel = picture[SourceOf(y, side)][SourceOf(x, side)];
      // Only black and white have a fixed colour on the screen; whatever else the picture holds
      // lets the desktop decide, so it is not compared.
      if (pixel == Shown::kBlack || pixel == Shown::kWhite) {
        const std::uint32_t expected = pixel == Shown::kBlack ? 0x000000u : 0xffffffu;
        differences += screen.At(left + x, top + y) != expected;
      }
    }
  }
  return differences;
}

namespace {

// The credit's letters cover more than this many pixels of its box.
constexpr int kCreditPixels = 300;

int SolidBlueInCredit(const RgbImage& screen) {
  int solidBlue = 0;
  for (int y = kCreditBox.y; y < kCreditBox.y + kCreditBox.height; ++y) {
    for (int x = kCreditBox.x; x < kCreditBox.x + kCreditBox.width; ++x) {
      if (screen.At(x, y) == 0x0000ff) ++solidBlue;
    }
  }
  return solidBlue;
}

}  // namespace

bool CreditDrawn(const RgbImage& screen) { return SolidBlueInCredit(screen) > kCreditPixels; }

// A pixel the credit leaves alone passes too, since equal channels are allowed; the count at the
// end is what catches a credit that is missing altogether.
void ExpectCredit(const RgbImage& before, const RgbImage& frozen) {
  for (int y = kCreditBox.y; y < kCreditBox.y + kCreditBox.height; ++y) {
    for (int x = kCreditBox.x; x < kCreditBox.x + kCreditBox.width; ++x) {
      const std::uint32_t was = before.At(x, y);
      const std::uint32_t is = frozen.At(x, y);
      // Blue blended over 0x804020 might give 0x40208f: red and green fall, blue rises, so a
      // softened letter edge passes. The assertion leaves the function at the first bad pixel,
      // before the count.
      ASSERT_TRUE(((is >> 16) & 0xff) <= ((was >> 16) & 0xff) &&
                  ((is >> 8) & 0xff) <= ((was >> 8) & 0xff) && (is & 0xff) >= (was & 0xff))
          << "not blue at " << x << "," << y;
    }
  }
  EXPECT_GT(SolidBlueInCredit(frozen), kCreditPixels);
}

void ExpectGunSight(const RgbImage& withPointer, int x, int y) {
  const test::ShownPixels sight = test::ReadShownPixels(resources::GunSightPicture());
  int drawn = 0;
  for (int row = 0; row < 32; ++row) {
    for (int column = 0; column < 32; ++column) {
      // Picture pixel (16, 16) lies on (x, y), so the square runs from x - 16 to x + 15, and
      // likewise down.
      const std::uint32_t is = withPointer.At(x - 16 + column, y - 16 + row);
      if (sight[row][column] == test::Shown::kBlack) {
        EXPECT_EQ(is, 0x000000u) << "sight pixel " << column << "," << row;
        ++drawn;
      } else if (sight[row][column] == test::Shown::kWhite) {
        EXPECT_EQ(is, 0xffffffu) << "sight pixel " << column << "," << row;
        ++drawn;
      }
    }
  }
  // Keeps a picture with hardly any black or white pixels from passing merely because nothing was
  // compared.
  EXPECT_GT(drawn, 100);
}

RgbImage GrimScreen(const std::filesystem::path& work, const std::vector<std::string>& options) {
  using namespace std::chrono_literals;
  const std::filesystem::path file = work / "screen.png";
  std::vector<std::string> argv{"/usr/bin/grim"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(file.string());
  Process grim(argv);
  if (grim.WaitFor(20s) != 0) {
    throw std::runtime_error("grim failed: " + grim.Errors());
  }
  RgbImage image = ReadPng(file);
  std::filesystem::remove(file);
  return image;
}

RemoteControl::RemoteControl(const std::string& binary, std::filesystem::path work)
    : remote_({binary}, {}, true), work_(std::move(work)) {}

RgbImage RemoteControl::Screen(bool withPointer) {
  return ScreenThrough(withPointer ? "shot-pointer" : "shot");
}

RgbImage RemoteControl::ScreenThrough(const std::string& command) {
  const std::filesystem::path file = work_ / "screen.png";
  Command(command + " " + file.string());
  RgbImage image = ReadPng(file);
  std::filesystem::remove(file);
  return image;
}

void RemoteControl::Move(int x, int y) {
  Command("move " + std::to_string(x) + " " + std::to_string(y));
}

void RemoteControl::Click() { Command("click"); }

void RemoteControl::Command(const std::string& line) {
  using namespace std::chrono_literals;
  remote_.Send(line);
  // Output is cumulative, so the number of commands sent is also the number of answer lines to
  // wait for. It grows even if this wait fails, which keeps a late answer from being taken for the
  // next command's.
  ++commands_;
  std::string output;
  const bool answered = WaitUntil(
      [&] {
        output = remote_.Output();
        return std::count(output.begin(), output.end(), '\n') >= commands_;
      },
      20s);
  // Finds the newline before the final one, to cut out the last line: in "ok\nok\n" the search
  // starts at index 4, finds index 2, and the answer is "ok\n" from index 3. With a single line
  // there is none, and the whole output is the answer.
  const std::size_t last =
      output.size() < 2 ? std::string::npos : output.rfind('\n', output.size() - 2);
  const std::string answer = output.substr(last == std::string::npos ? 0 : last + 1);
  // The answer must be exactly "ok"; a command whose answer carries more, such as a time, throws
  // here.
  if (!answered || answer != "ok\n") {
    throw std::runtime_error(line + ": " + (answered ? answer : "no answer") + remote_.Errors());
  }
}

}  // namespace riddled::test
