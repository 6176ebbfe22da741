// Reading the screen under one window through the portal: request, take the file, decode, crop.
#include "platform/portal/PortalScreen.h"

#include <cstdlib>

#include "platform/portal/KWinScreenshot.h"
#include "platform/portal/PixelImage.h"
#include "platform/portal/PortalAdvice.h"
#include "platform/portal/ScreenshotFile.h"

namespace riddled::platform::portal {

void ReadPortalScreen(const Rect& window, const Rect& desktop, const ScreenPixelsUse& use,
                      const PortalOptions& options) {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string name = options.desktop ? *options.desktop : current ? current : "";
  // On KDE, KWin's own service first: it can leave the pointer out.
  std::optional<PixelImage> shot;
  if (DesktopFromName(name) == Desktop::Kde) {
    shot = CaptureKWinWorkspace(options);
  }
  if (!shot) {
    shot = DecodePng(TakeScreenshotFile(RequestScreenshotUri(options)));
  }
  const PixelImage part = CropToWindow(*shot, window, desktop);
  use(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(part.pixels.data()),
                                    part.pixels.size() * sizeof(std::uint32_t)),
      part.width * static_cast<int>(sizeof(std::uint32_t)));
}

}  // namespace riddled::platform::portal
