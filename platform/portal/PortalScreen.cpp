// Reading the screen under one window through the portal: request, take the file, decode, crop.
#include "platform/portal/PortalScreen.h"

#include <thread>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/portal/KWinScreenshot.h"
#include "platform/portal/PortalPicture.h"
#include "platform/portal/ScreenshotFile.h"

namespace riddled::platform::portal {

namespace {

// Longer than any desktop takes for a screenshot on its own, shorter than a person takes to read
// a dialog and answer it.
constexpr std::chrono::milliseconds kAnsweredByAPerson{1000};
// How long a dialog's closing is given between two pictures, and how many pictures are taken
// before the last one is kept anyway.
constexpr std::chrono::milliseconds kSettle{150};
constexpr int kMostPictures = 10;

// The desktop's picture, and how long the desktop took to answer (see RequestScreenshotUri).
struct DesktopPicture {
  formats::PixelBuffer picture;
  std::chrono::milliseconds answerTime{0};
};

DesktopPicture TakeOnePicture(const PortalOptions& options) {
  // On KDE, KWin's own service first: it can leave the pointer out. It answers only the
  // program installed with its menu entry, so its refusal is no fault: the portal is asked
  // then, and the portal's failure is the one whose words help the user.
  DesktopPicture taken;
  if (OnKde(options)) {
    try {
      taken.picture = CaptureKWinWorkspace(options);
      return taken;
    } catch (const PlatformError&) {
    }
  }
  taken.picture = DecodePng(TakeScreenshotFile(RequestScreenshotUri(options, &taken.answerTime)));
  return taken;
}

DesktopPicture TakePicture(const PortalOptions& options, bool first) {
  DesktopPicture taken = TakeOnePicture(options);
  if (first && taken.answerTime > kAnsweredByAPerson) {
    for (int picture = 1; picture < kMostPictures; ++picture) {
      std::this_thread::sleep_for(kSettle);
      DesktopPicture next = TakeOnePicture(options);
      const bool settled = next.picture.pixels == taken.picture.pixels;
      taken = std::move(next);
      if (settled) break;
    }
  }
  return taken;
}

void Use(const formats::PixelBuffer& part, const ScreenPixelsUse& use) {
  use(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(part.pixels.data()),
                                    part.pixels.size() * sizeof(std::uint32_t)),
      part.width * static_cast<int>(sizeof(std::uint32_t)));
}

}  // namespace

formats::PixelBuffer TakeDesktopPicture(const PortalOptions& options, bool first) {
  return TakePicture(options, first).picture;
}

std::chrono::milliseconds ReadPortalScreen(const Rect& window, const Rect& desktop, int width,
                                           int height, const ScreenPixelsUse& use,
                                           const PortalOptions& options) {
  const DesktopPicture taken = TakePicture(options, false);
  Use(CropToWindow(taken.picture, window, desktop, width, height), use);
  return taken.answerTime;
}

void ReadFirstPortalScreen(const Rect& window, const Rect& desktop, int width, int height,
                           const ScreenPixelsUse& use, const PortalOptions& options) {
  Use(CropToWindow(TakePicture(options, true).picture, window, desktop, width, height), use);
}

}  // namespace riddled::platform::portal
