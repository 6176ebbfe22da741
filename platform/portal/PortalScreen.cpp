// Reading the screen under one window through the portal: request, take the file, decode, crop.
#include "platform/portal/PortalScreen.h"

#include <thread>
#include <vector>

#include "platform/portal/KWinScreenshot.h"
#include "platform/portal/PixelImage.h"
#include "platform/portal/PortalAdvice.h"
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

}  // namespace

std::chrono::milliseconds ReadPortalScreen(const Rect& window, const Rect& desktop, int width,
                                           int height, const ScreenPixelsUse& use,
                                           const PortalOptions& options) {
  // On KDE, KWin's own service first: it can leave the pointer out.
  std::optional<PixelImage> shot;
  if (DesktopFromName(CurrentDesktop(options)) == Desktop::Kde) {
    shot = CaptureKWinWorkspace(options);
  }
  std::chrono::milliseconds answerTime{0};
  if (!shot) {
    shot = DecodePng(TakeScreenshotFile(RequestScreenshotUri(options, &answerTime)));
  }
  const PixelImage part = CropToWindow(*shot, window, desktop, width, height);
  use(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(part.pixels.data()),
                                    part.pixels.size() * sizeof(std::uint32_t)),
      part.width * static_cast<int>(sizeof(std::uint32_t)));
  return answerTime;
}

void ReadFirstPortalScreen(const Rect& window, const Rect& desktop, int width, int height,
                           const ScreenPixelsUse& use, const PortalOptions& options) {
  std::vector<std::uint8_t> kept;
  int keptPitch = 0;
  const auto keep = [&](std::span<const std::uint8_t> pixels, int pitch) {
    kept.assign(pixels.begin(), pixels.end());
    keptPitch = pitch;
  };
  if (ReadPortalScreen(window, desktop, width, height, keep, options) > kAnsweredByAPerson) {
    std::vector<std::uint8_t> previous;
    for (int picture = 1; picture < kMostPictures; ++picture) {
      std::this_thread::sleep_for(kSettle);
      previous.swap(kept);
      ReadPortalScreen(window, desktop, width, height, keep, options);
      if (kept == previous) break;
    }
  }
  use(kept, keptPitch);
}

}  // namespace riddled::platform::portal
