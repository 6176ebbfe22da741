// Decoding the portal's PNG picture with libpng's simplified API and cropping it to one window.
#include "platform/portal/PortalPicture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/PlatformError.h"

namespace riddled::platform::portal {

namespace {

const char* const kWhat = "failed to read the screen";

// A desktop bigger than this (about 16384 x 8192) is taken as a damaged or hostile file.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Frees libpng's decoding state on every path out.
class PngReadScope {
 public:
  explicit PngReadScope(png_image& image) : image_(image) {}
  ~PngReadScope() { png_image_free(&image_); }
  PngReadScope(const PngReadScope&) = delete;
  PngReadScope& operator=(const PngReadScope&) = delete;

 private:
  png_image& image_;
};

}  // namespace

formats::PixelBuffer DecodePng(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSignatureSize = 8;
  if (bytes.size() < kSignatureSize ||
      png_sig_cmp(const_cast<std::uint8_t*>(bytes.data()), 0, kSignatureSize) != 0) {
    throw PlatformError(kWhat, "the portal's screenshot file is not a PNG picture");
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngReadScope scope(image);
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw PlatformError(kWhat,
                        std::string("the portal's PNG picture is damaged (") + image.message + ")");
  }
  const std::uint64_t count = std::uint64_t{image.width} * image.height;
  if (count == 0 || count > kMaxPixels) {
    throw PlatformError(kWhat, "the portal's PNG picture has an impossible size (" +
                                   std::to_string(image.width) + "x" +
                                   std::to_string(image.height) + ")");
  }
  // Blue, green, red, alpha in memory is one little-endian XRGB word per pixel; the alpha byte
  // is never looked at, since a screen has no transparency.
  image.format = PNG_FORMAT_BGRA;
  formats::PixelBuffer decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.pixels.resize(static_cast<std::size_t>(count));
  if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr)) {
    throw PlatformError(kWhat,
                        std::string("the portal's PNG picture is damaged (") + image.message + ")");
  }
  return decoded;
}

formats::PixelBuffer CropToWindow(const formats::PixelBuffer& shot, const Rect& window,
                                  const Rect& desktop, int width, int height) {
  if (window.Empty() || width <= 0 || height <= 0 || Intersection(window, desktop) != window) {
    throw PlatformError(kWhat, "the window's display lies outside the desktop");
  }
  const double scaleX = static_cast<double>(shot.width) / desktop.width;
  const double scaleY = static_cast<double>(shot.height) / desktop.height;
  // One scale for both directions, and never smaller than the desktop: anything else is a
  // picture of something other than the layout the window system reported.
  if (scaleX < 1.0 || std::abs(scaleX - scaleY) > 0.01 * scaleX) {
    throw PlatformError(kWhat, "the portal's picture (" + SizeText(shot.width, shot.height) +
                                   ") does not fit the desktop (" +
                                   SizeText(desktop.width, desktop.height) + ")");
  }
  auto toShot = [](int logical, double scale, int limit) {
    return std::clamp(static_cast<int>(std::lround(logical * scale)), 0, limit);
  };
  const int left = toShot(window.x - desktop.x, scaleX, shot.width);
  const int top = toShot(window.y - desktop.y, scaleY, shot.height);
  const int spanX = toShot(window.x + window.width - desktop.x, scaleX, shot.width) - left;
  const int spanY = toShot(window.y + window.height - desktop.y, scaleY, shot.height) - top;

  formats::PixelBuffer part;
  part.width = width;
  part.height = height;
  part.pixels.resize(static_cast<std::size_t>(width) * height);
  const auto at = [&](int x, int y) {
    return shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
  };
  // The window's own scale: its pixels are the captured ones. A pixel more or less comes from
  // logical sizes rounded to whole pixels (1280 pixels at scale 1.5 are 853 logical ones).
  const bool sameScale = std::abs(spanX - width) <= 1 && std::abs(spanY - height) <= 1 &&
                         left + width <= shot.width && top + height <= shot.height;
  if (sameScale) {
    for (int y = 0; y < height; ++y) {
      std::copy_n(shot.pixels.begin() + (static_cast<std::ptrdiff_t>(top + y) * shot.width + left),
                  width, part.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return part;
  }
  // A display of a lower scale than the picture's: each of its pixels is the average of the
  // block of captured pixels under it, which keeps text legible where picking one would not.
  for (int y = 0; y < height; ++y) {
    const int y0 = top + static_cast<int>(std::int64_t{y} * spanY / height);
    const int y1 = std::max(y0 + 1, top + static_cast<int>(std::int64_t{y + 1} * spanY / height));
    for (int x = 0; x < width; ++x) {
      const int x0 = left + static_cast<int>(std::int64_t{x} * spanX / width);
      const int x1 = std::max(x0 + 1, left + static_cast<int>(std::int64_t{x + 1} * spanX / width));
      std::uint64_t red = 0;
      std::uint64_t green = 0;
      std::uint64_t blue = 0;
      for (int sy = y0; sy < y1 && sy < shot.height; ++sy) {
        for (int sx = x0; sx < x1 && sx < shot.width; ++sx) {
          const std::uint32_t pixel = at(sx, sy);
          red += (pixel >> 16) & 0xff;
          green += (pixel >> 8) & 0xff;
          blue += pixel & 0xff;
        }
      }
      const std::uint64_t count = std::uint64_t(std::min(y1, shot.height) - y0) *
                                  std::uint64_t(std::min(x1, shot.width) - x0);
      const auto mean = [&](std::uint64_t sum) {
        return static_cast<std::uint32_t>((sum + count / 2) / count);
      };
      part.pixels[static_cast<std::size_t>(y) * width + x] =
          0xff000000u | (mean(red) << 16) | (mean(green) << 8) | mean(blue);
    }
  }
  return part;
}

}  // namespace riddled::platform::portal
