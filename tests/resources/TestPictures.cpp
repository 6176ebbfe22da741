// Tests the two pictures as files and as what they show: the bullet hole and the gun sight.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "resources/Pictures.h"
#include "tests/support/IconPicture.h"
#include "tests/support/NamedCase.h"

namespace riddled::resources {
namespace {

using test::PrintTo;

using test::ReadShownPixels;
using test::Shown;
using test::ShownPixels;

// A field of the file as it lies in its bytes, independently of any reader of the format.
std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                               std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value |= static_cast<std::uint32_t>(bytes.subspan(at, count)[i]) << (8 * i);
  }
  return value;
}

constexpr int kCentre = 16;

struct NamedPicture {
  const char* name;
  std::span<const std::uint8_t> (*picture)();
};

class PictureFile : public ::testing::TestWithParam<NamedPicture> {};

// Windows, SDL_image and ImageMagick all read these fields, so each must hold exactly what a
// single 32×32 one-bit icon needs.
TEST_P(PictureFile, HasTheHeadersOfOne32By32TwoColourIcon) {
  const std::span<const std::uint8_t> ico = GetParam().picture();
  ASSERT_EQ(ico.size(), 326u);
  struct Field {
    const char* what;
    std::size_t at;
    std::size_t bytes;
    std::uint32_t value;
  };
  const Field fields[] = {
      {"reserved", 0, 2, 0},
      {"type: icon", 2, 2, 1},
      {"image count", 4, 2, 1},
      {"width", 6, 1, 32},
      {"height", 7, 1, 32},
      {"colour count", 8, 1, 2},
      {"entry reserved", 9, 1, 0},
      {"planes", 10, 2, 1},
      {"bits per pixel", 12, 2, 1},
      {"bytes in image", 14, 4, 304},
      {"image offset", 18, 4, 22},
      {"header size", 22, 4, 40},
      {"bitmap width", 26, 4, 32},
      {"bitmap height, doubled", 30, 4, 64},
      {"bitmap planes", 34, 2, 1},
      {"bitmap bits per pixel", 36, 2, 1},
      {"compression: none", 38, 4, 0},
      {"colours used: all", 54, 4, 0},
      {"palette 0: black", 62, 4, 0x00000000},
      {"palette 1: white", 66, 4, 0x00FFFFFF},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.what);
    EXPECT_EQ(ReadLittleEndian(ico, field.at, field.bytes), field.value);
  }
}

// A pixel that inverts the screen would flicker between colours as the frozen screen changes
// behind it; the pictures use only plain black, plain white and see-through pixels.
TEST_P(PictureFile, ShowsOnlyBlackWhiteAndTransparentPixels) {
  const ShownPixels pixels = ReadShownPixels(GetParam().picture());
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const Shown pixel = pixels[y][x];
      EXPECT_TRUE(pixel == Shown::kTransparent || pixel == Shown::kBlack || pixel == Shown::kWhite)
          << "pixel (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureFile,
                         ::testing::Values(NamedPicture{"Hole", HolePicture},
                                           NamedPicture{"GunSight", GunSightPicture}),
                         test::kCaseName);

bool IsOpaque(Shown pixel) { return pixel == Shown::kBlack || pixel == Shown::kWhite; }

bool Inside(int x, int y) { return x >= 0 && x < 32 && y >= 0 && y < 32; }

double DistanceFromCentre(int x, int y) { return std::hypot(x - kCentre, y - kCentre); }

// The length of the unbroken black run through the centre along one axis.
int BlackRunThroughCentre(const ShownPixels& pixels, int dx, int dy) {
  int length = 1;
  for (int sign : {-1, 1}) {
    for (int x = kCentre + sign * dx, y = kCentre + sign * dy;
         Inside(x, y) && pixels[y][x] == Shown::kBlack; x += sign * dx, y += sign * dy) {
      ++length;
    }
  }
  return length;
}

TEST(HolePicture, HasASolidBlackCoreAboutThirteenPixelsAcross) {
  const ShownPixels pixels = ReadShownPixels(HolePicture());
  for (int y = kCentre - 3; y <= kCentre + 3; ++y) {
    for (int x = kCentre - 3; x <= kCentre + 3; ++x) {
      if (DistanceFromCentre(x, y) <= 3.5) {
        EXPECT_EQ(pixels[y][x], Shown::kBlack) << "core pixel (" << x << ", " << y << ")";
      }
    }
  }
  for (const auto& [dx, dy] : {std::array{1, 0}, std::array{0, 1}}) {
    const int across = BlackRunThroughCentre(pixels, dx, dy);
    EXPECT_GE(across, 10) << "along (" << dx << ", " << dy << ")";
    // Wider than this and a crack has been mistaken for the core.
    EXPECT_LE(across, 16) << "along (" << dx << ", " << dy << ")";
  }
}

TEST(HolePicture, LeavesTheCornersTransparent) {
  const ShownPixels pixels = ReadShownPixels(HolePicture());
  for (const auto& [left, top] :
       {std::array{0, 0}, std::array{28, 0}, std::array{0, 28}, std::array{28, 28}}) {
    for (int y = top; y < top + 4; ++y) {
      for (int x = left; x < left + 4; ++x) {
        EXPECT_EQ(pixels[y][x], Shown::kTransparent) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
}

// Cracks must run out in every direction, nearly to the edge: a hole with cracks on one side
// only reads as a splash.
TEST(HolePicture, HasCracksReachingOutInEveryDirection) {
  const ShownPixels pixels = ReadShownPixels(HolePicture());
  std::array<double, 8> reach{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (!IsOpaque(pixels[y][x])) {
        continue;
      }
      const double angle = std::atan2(y - kCentre, x - kCentre) + std::numbers::pi;
      const int sector = static_cast<int>(std::lround(angle / (std::numbers::pi / 4))) % 8;
      reach[static_cast<std::size_t>(sector)] =
          std::max(reach[static_cast<std::size_t>(sector)], DistanceFromCentre(x, y));
    }
  }
  for (std::size_t sector = 0; sector < reach.size(); ++sector) {
    EXPECT_GE(reach[sector], 12.0) << "direction " << sector * 45 << " degrees from the left";
  }

  // And the long ones come within two pixels of each edge.
  struct Edge {
    const char* name;
    int x0, y0, x1, y1;
  };
  const Edge edges[] = {{"top", 0, 0, 31, 2},
                        {"bottom", 0, 29, 31, 31},
                        {"left", 0, 0, 2, 31},
                        {"right", 29, 0, 31, 31}};
  for (const Edge& edge : edges) {
    bool reached = false;
    for (int y = edge.y0; y <= edge.y1; ++y) {
      for (int x = edge.x0; x <= edge.x1; ++x) {
        reached = reached || IsOpaque(pixels[y][x]);
      }
    }
    EXPECT_TRUE(reached) << "no crack reaches the " << edge.name << " edge";
  }
}

// A crack pixel not joined to the rest would show as a fleck of dirt beside the hole.
TEST(HolePicture, IsOneConnectedShape) {
  const ShownPixels pixels = ReadShownPixels(HolePicture());
  std::array<std::array<bool, 32>, 32> reached{};
  std::vector<std::array<int, 2>> todo = {{kCentre, kCentre}};
  reached[kCentre][kCentre] = true;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx;
        const int ny = y + dy;
        if (Inside(nx, ny) && !reached[ny][nx] && IsOpaque(pixels[ny][nx])) {
          reached[ny][nx] = true;
          todo.push_back({nx, ny});
        }
      }
    }
  }
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      EXPECT_EQ(IsOpaque(pixels[y][x]), reached[y][x]) << "pixel (" << x << ", " << y << ")";
    }
  }
}

bool TouchesBlack(const ShownPixels& pixels, int x, int y, bool diagonals) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const bool diagonal = dx != 0 && dy != 0;
      if ((dx != 0 || dy != 0) && (diagonals || !diagonal) && Inside(x + dx, y + dy) &&
          pixels[y + dy][x + dx] == Shown::kBlack) {
        return true;
      }
    }
  }
  return false;
}

// The glints are a few white pixels on the rim of the hole, never out along the cracks or
// floating free.
TEST(HolePicture, HasAFewWhiteGlintsOnTheRim) {
  const ShownPixels pixels = ReadShownPixels(HolePicture());
  int glints = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (pixels[y][x] != Shown::kWhite) {
        continue;
      }
      ++glints;
      EXPECT_LE(DistanceFromCentre(x, y), 9.0) << "glint (" << x << ", " << y << ")";
      EXPECT_TRUE(TouchesBlack(pixels, x, y, false)) << "glint (" << x << ", " << y << ")";
    }
  }
  EXPECT_GE(glints, 2);
  EXPECT_LE(glints, 12);
}

TEST(GunSightPicture, HasAnOpenCentreAtTheHotSpot) {
  const ShownPixels pixels = ReadShownPixels(GunSightPicture());
  for (int y = kCentre - 3; y <= kCentre + 3; ++y) {
    for (int x = kCentre - 3; x <= kCentre + 3; ++x) {
      if (DistanceFromCentre(x, y) <= 3.5) {
        EXPECT_EQ(pixels[y][x], Shown::kTransparent) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
}

// Mirror images about row 16 and column 16 and about the diagonal keep the sight centred on
// its hot spot and make all four sides alike. Row 0 and column 0 have no mirror partner.
TEST(GunSightPicture, IsSymmetricAboutItsHotSpot) {
  const ShownPixels pixels = ReadShownPixels(GunSightPicture());
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(pixels[0][i], Shown::kTransparent) << "top row, x " << i;
    EXPECT_EQ(pixels[i][0], Shown::kTransparent) << "left column, y " << i;
  }
  for (int y = 1; y < 32; ++y) {
    for (int x = 1; x < 32; ++x) {
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      EXPECT_EQ(pixels[y][x], pixels[y][32 - x]);
      EXPECT_EQ(pixels[y][x], pixels[32 - y][x]);
      EXPECT_EQ(pixels[y][x], pixels[x][y]);
    }
  }
}

// The black runs met walking out from the centre in one direction, as distances.
std::vector<int> BlackRunsOutwards(const ShownPixels& pixels, int dx, int dy) {
  std::vector<int> runs;
  bool in_run = false;
  for (int step = 0; Inside(kCentre + step * dx, kCentre + step * dy); ++step) {
    const bool black = pixels[kCentre + step * dy][kCentre + step * dx] == Shown::kBlack;
    if (black && !in_run) {
      runs.push_back(step);
    }
    in_run = black;
  }
  return runs;
}

TEST(GunSightPicture, HasAnInnerAndAnOuterRingAllTheWayRound) {
  const ShownPixels pixels = ReadShownPixels(GunSightPicture());
  const std::vector<int> up = BlackRunsOutwards(pixels, 0, -1);
  ASSERT_EQ(up.size(), 2u) << "walking up from the centre";
  EXPECT_GE(up[0], 4);
  EXPECT_GE(up[1] - up[0], 5);
  // Every way out, straight or diagonal, crosses both rings; the diagonal steps are longer.
  const std::array<std::array<int, 2>, 8> directions = {
      {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
  for (const auto& [dx, dy] : directions) {
    SCOPED_TRACE("direction (" + std::to_string(dx) + ", " + std::to_string(dy) + ")");
    const std::vector<int> runs = BlackRunsOutwards(pixels, dx, dy);
    ASSERT_EQ(runs.size(), 2u);
    const double scale = std::hypot(dx, dy);
    EXPECT_NEAR(runs[0] * scale, up[0], 1.5);
    EXPECT_NEAR(runs[1] * scale, up[1], 1.5);
  }
}

// Between the rings above the centre stand two parallel lines with the column through the
// hot spot left clear between them; symmetry puts the same pair on the other three sides.
TEST(GunSightPicture, HasAPairOfTickLinesBetweenTheRings) {
  const ShownPixels pixels = ReadShownPixels(GunSightPicture());
  const std::vector<int> up = BlackRunsOutwards(pixels, 0, -1);
  ASSERT_EQ(up.size(), 2u);
  const int inner_row = kCentre - up[0];
  const int outer_row = kCentre - up[1];
  for (const int column : {kCentre - 1, kCentre + 1}) {
    int tick = 0;
    for (int y = outer_row + 1; y < inner_row; ++y) {
      tick += pixels[y][column] == Shown::kBlack ? 1 : 0;
    }
    EXPECT_GE(tick, 3) << "column " << column;
  }
}

// Black lines show on a light screen and their white outline on a dark one, so every black
// pixel needs a white neighbour, and every white pixel must be outlining something.
TEST(GunSightPicture, OutlinesEveryBlackLineInWhite) {
  const ShownPixels pixels = ReadShownPixels(GunSightPicture());
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (pixels[y][x] == Shown::kBlack) {
        bool outlined = false;
        for (const auto& [dx, dy] :
             {std::array{1, 0}, std::array{-1, 0}, std::array{0, 1}, std::array{0, -1}}) {
          outlined =
              outlined || (Inside(x + dx, y + dy) && pixels[y + dy][x + dx] == Shown::kWhite);
        }
        EXPECT_TRUE(outlined) << "black pixel (" << x << ", " << y << ")";
      }
      if (pixels[y][x] == Shown::kWhite) {
        EXPECT_TRUE(TouchesBlack(pixels, x, y, true)) << "white pixel (" << x << ", " << y << ")";
      }
    }
  }
}

}  // namespace
}  // namespace riddled::resources
