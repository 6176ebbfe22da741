// KWin's own screenshot service, which can leave the pointer out of the picture: the portal's
// KDE back end draws it in, and it would stay in the frozen desktop where it was at launch.
#pragma once

#include <string>

#include "platform/portal/PortalPicture.h"
#include "platform/portal/ScreenshotPortal.h"

namespace riddled::platform::portal {

// Whether the running desktop is KDE's (XDG_CURRENT_DESKTOP), where KWin's own service is asked
// before the portal.
bool OnKde(const PortalOptions& options);

// The whole workspace without the pointer, through org.kde.KWin.ScreenShot2. KWin answers only
// programs whose installed desktop entry names the interface in X-KDE-DBUS-Restricted-Interfaces
// (and whose Exec is the program's own path). Throws PlatformError ("failed to read the
// screen"), saying why, when there is no bus, KWin is not there, refuses, or answers with
// something unusable. `withPointer` draws the pointer in, as a test's look at the screen wants.
formats::PixelBuffer CaptureKWinWorkspace(const PortalOptions& options = {},
                                          bool withPointer = false);

// One output in its own pixels, as CaptureKWinWorkspace the whole workspace: KWin draws the
// workspace at the highest scale among its outputs, so that an output at a lower one shows in it
// resampled, not as its own pixels. `output` is the output's name (its connector, "DP-1", as
// xdg-output names it). Throws PlatformError as CaptureKWinWorkspace does.
formats::PixelBuffer CaptureKWinScreen(const std::string& output, const PortalOptions& options = {},
                                       bool withPointer = false);

}  // namespace riddled::platform::portal
