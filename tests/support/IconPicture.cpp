// Each pixel of the program's icons as the screen shows it, from the pixels the icon reader gives.
#include "tests/support/IconPicture.h"

#include "platform/PlatformError.h"
#include "platform/formats/IconFile.h"

namespace riddled::test {

ShownPixels ReadShownPixels(std::span<const std::uint8_t> ico) {
  const platform::formats::PixelBuffer icon = platform::formats::DecodeIcon(ico);
  if (icon.width != 32 || icon.height != 32) {
    throw platform::PlatformError("failed to decode an icon", "the tests' icons are 32x32");
  }
  ShownPixels shown{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // A pixel the mask leaves out keeps its palette colour: black lets the screen through,
      // white inverts it.
      const std::uint32_t colour = Rgb(icon.At(x, y));
      Shown& pixel = shown[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (!Opaque(icon.At(x, y))) {
        pixel = colour == 0 ? Shown::kTransparent
                            : (colour == 0xffffff ? Shown::kInverted : Shown::kOtherColour);
      } else {
        pixel = colour == 0 ? Shown::kBlack
                            : (colour == 0xffffff ? Shown::kWhite : Shown::kOtherColour);
      }
    }
  }
  return shown;
}

}  // namespace riddled::test
