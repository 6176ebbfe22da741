// Reading the screen under one window through the portal: request, take the file, decode, crop.
#include "platform/portal/PortalScreen.h"

#include "platform/portal/PixelImage.h"
#include "platform/portal/ScreenshotFile.h"

namespace riddled::platform::portal {

void ReadPortalScreen(const Rect& window, const Rect& desktop, int width, int height,
                      const ScreenPixelsUse& use,
                      const PortalOptions& options) {
  const std::string uri = RequestScreenshotUri(options);
  const PixelImage shot = DecodePng(TakeScreenshotFile(uri));
  const PixelImage part = CropToWindow(shot, window, desktop, width, height);
  use(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(part.pixels.data()),
                                    part.pixels.size() * sizeof(std::uint32_t)),
      part.width * static_cast<int>(sizeof(std::uint32_t)));
}

}  // namespace riddled::platform::portal
