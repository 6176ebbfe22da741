// Reading the screen under one window through the xdg-desktop-portal, as Wayland desktops allow.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/portal/Area.h"
#include "platform/portal/ScreenshotPortal.h"

namespace riddled::platform::portal {

// Takes a screenshot of the whole desktop through the portal, deletes the portal's file, and
// hands the part under `window` (32-bit XRGB, little-endian, rows `pitch` bytes apart, the
// window's own size) to `use`. `desktop` is the bounding box of every display. Throws
// PlatformError.
void ReadPortalScreen(
    const Area& window, const Area& desktop,
    const std::function<void(std::span<const std::uint8_t> pixels, int pitch)>& use,
    const PortalOptions& options = {});

}  // namespace riddled::platform::portal
