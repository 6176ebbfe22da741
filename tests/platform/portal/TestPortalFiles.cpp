// The portal's answer as outside input: which URIs are taken, which files are read and deleted,
// and how the PNG is decoded and cut to the window's display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "platform/PlatformError.h"
#include "platform/portal/PortalPicture.h"
#include "platform/portal/ScreenshotFile.h"
#include "tests/support/WaylandSupport.h"

namespace riddled::platform::portal {
namespace {

namespace fs = std::filesystem;
using test::PatternImage;
using test::PatternPixel;
using test::TempDir;

struct AcceptedUri {
  const char* uri;
  const char* path;
};

// An escaped `?` or `#` belongs to the name, while a bare one is refused in the next test, so the
// two have to be told apart before decoding. A decoded `%2f` gives `//`, which is kept as it is
// and not folded into one slash.
TEST(PathFromFileUri, DecodesTheLocalPath) {
  const AcceptedUri cases[] = {
      {"file:///tmp/out.png", "/tmp/out.png"},
      {"file://localhost/tmp/out.png", "/tmp/out.png"},
      {"file:///home/a/Pictures/Screenshot%20from%202024.png",
       "/home/a/Pictures/Screenshot from 2024.png"},
      {"file:///tmp/100%25%3F%23.png", "/tmp/100%?#.png"},
      {"file:///tmp/%D0%A1%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA.png", "/tmp/Снимок.png"},
      {"file:///tmp/%2fslash.png", "/tmp//slash.png"},
      {"file:///a.png", "/a.png"},
  };
  // EXPECT and not ASSERT, so one wrong row doesn't hide the result of the rows after it.
  for (const AcceptedUri& c : cases) {
    EXPECT_EQ(PathFromFileUri(c.uri), c.path) << c.uri;
  }
}

// `why` is only a part of the expected reason, looked for anywhere in Why(), so the wording around
// it may change freely.
struct RefusedUri {
  const char* uri;
  const char* why;
};

// The scheme is matched by exact case, which is why `FILE:` fails. `%2e%2e` is refused just like
// `..`, so steps have to be checked on the decoded path. `%00` would end the path early in any
// call that takes a C string.
TEST(PathFromFileUri, RefusesAnythingButALocalFile) {
  const RefusedUri cases[] = {
      {"", "not a file:// URI"},
      {"http://example.invalid/out.png", "not a file:// URI"},
      {"FILE:///tmp/out.png", "not a file:// URI"},
      {"file:/tmp/out.png", "not a file:// URI"},
      {"/tmp/out.png", "not a file:// URI"},
      {"file://", "no path"},
      {"file://otherhost/tmp/out.png", "another machine"},
      {"file:///tmp/out.png?x=1", "query or fragment"},
      {"file:///tmp/out.png#top", "query or fragment"},
      {"file:///tmp/%zzout.png", "broken percent-escape"},
      {"file:///tmp/out.png%4", "broken percent-escape"},
      {"file:///tmp/out.png%", "broken percent-escape"},
      {"file:///tmp/out%00.png", "escaped NUL"},
      {"file:///tmp/with space.png", "control character or space"},
      {"file:///tmp/../etc/passwd", R"("." or ".." step)"},
      {"file:///tmp/%2e%2e/etc/passwd", R"("." or ".." step)"},
      {"file:///tmp/./out.png", R"("." or ".." step)"},
      {"file:///tmp/", "no file name"},
      {"file:///", "no file name"},
  };
  for (const RefusedUri& c : cases) {
    try {
      // The result is dropped on purpose: getting past this call at all means the URI was
      // accepted. An exception of another type isn't caught here and fails the test as a whole.
      PathFromFileUri(c.uri);
      ADD_FAILURE() << "accepted " << c.uri;
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.What(), "failed to read the screen") << c.uri;
      EXPECT_NE(error.Why().find(c.why), std::string::npos) << c.uri << ": " << error.Why();
    }
  }
}

// GoogleTest builds a new fixture for every test, so each one starts with its own `dir_` and can
// state the folder's whole content afterwards.
class TakeScreenshotFileTest : public ::testing::Test {
 protected:
  std::string Uri(const std::string& name) const {
    return "file://" + (dir_.Path() / name).string();
  }
  void Write(const std::string& name, const std::string& text) const {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test reads it. Binary mode and a std::string keep NUL bytes in the text.
    std::ofstream(dir_.Path() / name, std::ios::binary) << text;
  }
  // The reason TakeScreenshotFile gives for refusing `name`.
  std::string Refusal(const std::string& name) const {
    try {
      TakeScreenshotFile(Uri(name));
    } catch (const PlatformError& error) {
      return error.Why();
    }
    // This text holds none of the reasons the tests look for, so a file taken by mistake makes
    // their find() return npos and the check fail.
    return "(accepted)";
  }
  TempDir dir_;
};

TEST_F(TakeScreenshotFileTest, ReadsTheFileThenDeletesIt) {
  // The length is given because a NUL sits in the middle: 7 + 1 + 5 = 13 bytes. Without it the
  // string would end after `picture`.
  Write("shot.png", std::string("picture\0bytes", 13));
  const std::vector<std::uint8_t> bytes = TakeScreenshotFile(Uri("shot.png"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("picture\0bytes", 13));
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(TakeScreenshotFileTest, ReadsAndDeletesAnEmptyFile) {
  Write("empty.png", "");
  // An empty file is no error at this stage; it is DecodePng that refuses the empty bytes later.
  EXPECT_TRUE(TakeScreenshotFile(Uri("empty.png")).empty());
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(TakeScreenshotFileTest, RefusesASymbolicLinkAndLeavesBothAlone) {
  Write("precious.txt", "keep me");
  fs::create_symlink(dir_.Path() / "precious.txt", dir_.Path() / "shot.png");
  EXPECT_NE(Refusal("shot.png").find("symbolic link"), std::string::npos);
  // The names are compared as an ordered list, so both lists are written alphabetically. The link
  // itself must still be there too, not just its target.
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"precious.txt", "shot.png"}));
  EXPECT_EQ(test::ReadText(dir_.Path() / "precious.txt"), "keep me");
}

TEST_F(TakeScreenshotFileTest, RefusesWhatIsNotARegularFileWithoutWaiting) {
  fs::create_directory(dir_.Path() / "folder.png");
  // ASSERT, because without the pipe the refusal below would be about a missing file and say
  // nothing about pipes.
  ASSERT_EQ(mkfifo((dir_.Path() / "pipe.png").c_str(), 0600), 0);
  // A pipe nobody writes to would block a plain open or read for ever.
  EXPECT_NE(Refusal("pipe.png").find("not a regular file"), std::string::npos);
  EXPECT_NE(Refusal("folder.png").find("not a regular file"), std::string::npos);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"folder.png", "pipe.png"}));
}

TEST_F(TakeScreenshotFileTest, SaysWhenTheFileIsMissing) {
  // A missing file and a missing folder give different reasons, so the folder has to be opened as
  // a step of its own.
  EXPECT_NE(Refusal("gone.png").find("No such file"), std::string::npos);
  EXPECT_NE(Refusal("no/folder.png").find("cannot open the folder"), std::string::npos);
}

TEST_F(TakeScreenshotFileTest, DecodesEscapesBeforeOpening) {
  Write("a b%.png", "x");
  // The URI is written out by hand because Uri() doesn't escape. `a%20b%25.png` becomes `a
  // b%.png`; decoding it a second time would trip over `%.p`. The size of 1 is the single `x`.
  EXPECT_EQ(TakeScreenshotFile("file://" + dir_.Path().string() + "/a%20b%25.png").size(), 1u);
  EXPECT_TRUE(dir_.Names().empty());
}

// The picture goes through a file because WritePng takes a path. The bytes are copied into the
// returned vector, so they outlive both the text and the folder.
std::vector<std::uint8_t> PngBytes(const formats::PixelBuffer& image) {
  TempDir dir;
  test::WritePng(dir.Path() / "p.png", image);
  const std::string text = test::ReadText(dir.Path() / "p.png");
  return {text.begin(), text.end()};
}

// Works as Refusal() does above: the text for success matches no expected reason, so a picture
// decoded by mistake fails the check.
std::string DecodeRefusal(std::span<const std::uint8_t> bytes) {
  try {
    DecodePng(bytes);
  } catch (const PlatformError& error) {
    return error.Why();
  }
  return "(decoded)";
}

TEST(DecodePng, KeepsEveryPixel) {
  // Both sides are longer than 255, so a size or position squeezed into one byte would show up.
  const formats::PixelBuffer original = PatternImage(300, 270);
  const formats::PixelBuffer decoded = DecodePng(PngBytes(original));
  // The sizes are asserted first, so a picture of other dimensions stops the test before the loop
  // compares it pixel by pixel.
  ASSERT_EQ(decoded.width, 300);
  ASSERT_EQ(decoded.height, 270);
  for (std::size_t i = 0; i < original.pixels.size(); ++i) {
    // Only the low 24 bits are compared; the top byte may differ between the two pictures.
    ASSERT_EQ(decoded.pixels[i] & 0xffffff, original.pixels[i] & 0xffffff) << "pixel " << i;
  }
}

TEST(DecodePng, RefusesWhatIsNotAWholePng) {
  const std::string text = "GIF89a this is not a PNG at all";
  EXPECT_NE(DecodeRefusal({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
                .find("not a PNG picture"),
            std::string::npos);
  EXPECT_NE(DecodeRefusal({}).find("not a PNG picture"), std::string::npos);
  std::vector<std::uint8_t> png = PngBytes(PatternImage(64, 64));
  // The first half still has the PNG signature, so it is recognised as a PNG and fails only later,
  // with another reason than the text above.
  EXPECT_NE(DecodeRefusal(std::span(png).first(png.size() / 2)).find("damaged"), std::string::npos);
  // A header that claims a picture far larger than any desktop.
  std::vector<std::uint8_t> huge = PngBytes(PatternImage(1, 1));
  // 0x4e20 is 78 * 256 + 32 = 20000. Only the two low bytes of each number are set, since the two
  // high ones are already zero in a 1x1 picture.
  for (std::size_t at : {16u, 20u}) {  // width and height, big-endian: 20000 each
    huge[at + 2] = 0x4e;
    huge[at + 3] = 0x20;
  }
  // The checksum must match the changed header, or the picture could be refused for that and the
  // size never be looked at. It covers 4 bytes of type and 13 of data from offset 12, so it is
  // stored at 12 + 17 = 29.
  const uLong crc = crc32(0, huge.data() + 12, 17);  // the IHDR chunk's type and data
  for (int i = 0; i < 4; ++i) {
    // Highest byte first: i = 0 shifts by 24 and i = 3 by 0.
    huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  }
  EXPECT_NE(DecodeRefusal(huge).find("impossible size"), std::string::npos);
}

// `window` and `desktop` are in logical units, the other numbers in pixels. The ratio of shot to
// desktop gives the capture scale.
struct CropCase {
  const char* name;
  int shotWidth;
  int shotHeight;
  Rect window;
  Rect desktop;
  int width;  // the window's size in its screen's own pixels
  int height;
  int block;  // how many captured pixels make one of the window's along each side
  int left;   // where the window's area starts in the captured picture
  int top;
};

TEST(CropToWindow, CutsOutTheWindowsDisplayInItsOwnPixels) {
  // In `scale 2` the shot is 128 / 64 = 2 pixels per unit, so a window at x = 32 starts at pixel
  // 64 and covers 64x96. `scale 1 beside 2` cuts the same area but wants 32x48, so each result
  // pixel stands for a 2x2 block. In `left of the origin` the start is 0 - (-64) = 64. The rounded
  // case has 1280 / 853 = 1.5006 across and 72 / 48 = 1.5 down, so the two scales need not agree
  // exactly.
  const CropCase cases[] = {
      {"one display", 64, 48, {0, 0, 64, 48}, {0, 0, 64, 48}, 64, 48, 1, 0, 0},
      {"right of two", 96, 48, {64, 0, 32, 24}, {0, 0, 96, 48}, 32, 24, 1, 64, 0},
      {"below, at an offset", 80, 60, {16, 30, 40, 30}, {0, 0, 80, 60}, 40, 30, 1, 16, 30},
      {"left of the origin", 96, 48, {0, 0, 32, 48}, {-64, 0, 96, 48}, 32, 48, 1, 64, 0},
      // The window's display at scale 2: its pixels are the captured ones.
      {"scale 2", 128, 96, {32, 0, 32, 48}, {0, 0, 64, 48}, 64, 96, 1, 64, 0},
      {"scale 1.5", 96, 72, {0, 0, 64, 48}, {0, 0, 64, 48}, 96, 72, 1, 0, 0},
      // 1280 pixels at 1.5 are 853.33 logical ones, which the compositor gives as 853.
      {"scale 1.5, rounded", 1280, 72, {0, 0, 853, 48}, {0, 0, 853, 48}, 1280, 72, 1, 0, 0},
      // The window's display at scale 1 beside one at scale 2, which the picture is taken at.
      {"scale 1 beside 2", 128, 96, {32, 0, 32, 48}, {0, 0, 64, 48}, 32, 48, 2, 64, 0},
  };
  for (const CropCase& c : cases) {
    SCOPED_TRACE(c.name);
    const formats::PixelBuffer part = CropToWindow(PatternImage(c.shotWidth, c.shotHeight),
                                                   c.window, c.desktop, c.width, c.height);
    ASSERT_EQ(part.width, c.width);
    ASSERT_EQ(part.height, c.height);
    for (int y = 0; y < part.height; ++y) {
      for (int x = 0; x < part.width; ++x) {
        // The mean of the block under the pixel; the pattern's channels rise by one a pixel.
        const std::uint32_t corner = PatternPixel(c.left + x * c.block, c.top + y * c.block);
        // Halves round up.
        const std::uint32_t expected = corner + static_cast<std::uint32_t>(c.block / 2) * 0x010100u;
        ASSERT_EQ(part.pixels[static_cast<std::size_t>(y) * part.width + x] & 0xffffff,
                  expected & 0xffffff)
            << "at " << x << "," << y;
      }
    }
  }
}

TEST(CropToWindow, RefusesAPictureThatIsNotTheDesktop) {
  // Each row breaks one rule against a 64x48 desktop. 64x64 gives scales of 1 and 1.33; 32x24 has
  // the right proportions but a scale of 0.5; the last window ends at 32 + 64 = 96, past 64.
  const struct {
    const char* name;
    int shotWidth;
    int shotHeight;
    Rect window;
    const char* why;
  } cases[] = {
      {"other proportions", 64, 64, {0, 0, 64, 48}, "does not fit the desktop"},
      {"smaller than the desktop", 32, 24, {0, 0, 64, 48}, "does not fit the desktop"},
      {"window off the desktop", 64, 48, {32, 0, 64, 48}, "outside the desktop"},
  };
  for (const auto& c : cases) {
    try {
      // The window's own size is asked for, so the requested pixel size gives no further ground
      // for refusal.
      CropToWindow(PatternImage(c.shotWidth, c.shotHeight), c.window, {0, 0, 64, 48},
                   c.window.width, c.window.height);
      ADD_FAILURE() << c.name << " was cropped";
    } catch (const PlatformError& error) {
      EXPECT_NE(error.Why().find(c.why), std::string::npos) << c.name << ": " << error.Why();
    }
  }
}

}  // namespace
}  // namespace riddled::platform::portal
