// Reading the screen under one window through the xdg-desktop-portal, as Wayland desktops allow.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/portal/Area.h"
#include "platform/portal/ScreenshotPortal.h"

namespace riddled::platform::portal {

// Takes a screenshot of the whole desktop through the portal, deletes the portal's file, and
// hands the part under `window` (32-bit XRGB, little-endian, rows `pitch` bytes apart, width ×
// height: the window's size in screen pixels, as CropToWindow makes it) to `use`. `window` and
// `desktop`, the bounding box of every display, are in logical pixels. Throws PlatformError.
void ReadPortalScreen(
    const Area& window, const Area& desktop, int width, int height,
    const std::function<void(std::span<const std::uint8_t> pixels, int pitch)>& use,
    const PortalOptions& options = {});

}  // namespace riddled::platform::portal
