// Reading the screen under one window through the xdg-desktop-portal, as Wayland desktops allow.
#pragma once

#include <functional>

#include "platform/Rect.h"
#include "platform/ScreenReader.h"
#include "platform/portal/ScreenshotPortal.h"

namespace riddled::platform::portal {

// Takes a screenshot of the whole desktop through the portal, deletes the portal's file, and
// hands the part under `window` (32-bit XRGB, little-endian, rows `pitch` bytes apart, width ×
// height: the window's size in screen pixels, as CropToWindow makes it) to `use`. `window` and
// `desktop`, the bounding box of every display, are in logical pixels. Throws PlatformError.
void ReadPortalScreen(const Rect& window, const Rect& desktop, int width, int height,
                      const ScreenPixelsUse& use, const PortalOptions& options = {});

// The screen of a Wayland session, one portal screenshot a read. The window system knows how
// its displays are laid out, the portal does not: `desktopAround` gives the bounding box of
// every display and of the area asked for.
class PortalScreenReader : public ScreenReader {
 public:
  explicit PortalScreenReader(std::function<Rect(const Rect& area)> desktopAround)
      : desktopAround_(std::move(desktopAround)) {}
  void Read(const Rect& area, int width, int height, const ScreenPixelsUse& use) override {
    ReadPortalScreen(area, desktopAround_(area), width, height, use);
  }

 private:
  std::function<Rect(const Rect& area)> desktopAround_;
};

}  // namespace riddled::platform::portal
