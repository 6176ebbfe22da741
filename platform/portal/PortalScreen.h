// Reading the screen under one window through the xdg-desktop-portal, as Wayland desktops allow.
#pragma once

#include <chrono>
#include <functional>

#include "platform/Rect.h"
#include "platform/ScreenReader.h"
#include "platform/portal/PortalPicture.h"
#include "platform/portal/ScreenshotPortal.h"

namespace riddled::platform::portal {

// A picture of the whole desktop as its screenshot service takes it: on KDE KWin's own, which
// leaves the pointer out, else the portal's, its file deleted at once. With `first`, for the
// first picture of a run, which may come only once the user has answered the desktop's
// permission dialog: the desktop takes that picture as soon as the answer is given, while its
// dialog is still fading out, so after an answer slow enough to have been a person's the screen
// is taken again until two pictures agree. Throws PlatformError.
formats::PixelBuffer TakeDesktopPicture(const PortalOptions& options, bool first);

// Takes a screenshot of the whole desktop through the portal, deletes the portal's file, and
// hands the part under `window` (32-bit XRGB, little-endian, rows `pitch` bytes apart, width ×
// height: the window's size in screen pixels, as CropToWindow makes it) to `use`. `window` and
// `desktop`, the bounding box of every display, are in logical pixels. Returns the time the
// desktop took to answer (see RequestScreenshotUri). Throws PlatformError.
std::chrono::milliseconds ReadPortalScreen(const Rect& window, const Rect& desktop, int width,
                                           int height, const ScreenPixelsUse& use,
                                           const PortalOptions& options = {});

// As ReadPortalScreen, for the first picture of a run, which may come only once the user has
// answered the desktop's permission dialog. The desktop takes that picture as soon as the answer
// is given, while its dialog is still fading out: after an answer slow enough to have been a
// person's, the screen is taken again until two pictures agree.
void ReadFirstPortalScreen(const Rect& window, const Rect& desktop, int width, int height,
                           const ScreenPixelsUse& use, const PortalOptions& options = {});

// The screen of a Wayland session, one portal screenshot a read. The window system knows how
// its displays are laid out, the portal does not: `desktopAround` gives the bounding box of
// every display and of the area asked for. Only the first read may meet the desktop's
// permission dialog, before any window is shown; the later ones, made while the window covers
// the screen, wait no longer for the answer than for any step on the bus.
class PortalScreenReader : public ScreenReader {
 public:
  explicit PortalScreenReader(std::function<Rect(const Rect& area)> desktopAround,
                              PortalOptions options = {})
      : desktopAround_(std::move(desktopAround)), options_(std::move(options)) {}
  void Read(const Rect& area, int width, int height, const ScreenPixelsUse& use) override {
    if (first_) {
      ReadFirstPortalScreen(area, desktopAround_(area), width, height, use, options_);
      first_ = false;
      options_.answerTimeout = options_.timeout;
    } else {
      ReadPortalScreen(area, desktopAround_(area), width, height, use, options_);
    }
  }

 private:
  std::function<Rect(const Rect& area)> desktopAround_;
  PortalOptions options_;
  bool first_ = true;
};

}  // namespace riddled::platform::portal
