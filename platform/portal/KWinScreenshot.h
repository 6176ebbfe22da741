// KWin's own screenshot service, which can leave the pointer out of the picture: the portal's
// KDE back end draws it in, and it would stay in the frozen desktop where it was at launch.
#pragma once

#include "platform/portal/PortalPicture.h"
#include "platform/portal/ScreenshotPortal.h"

namespace riddled::platform::portal {

// The whole workspace without the pointer, through org.kde.KWin.ScreenShot2. KWin answers only
// programs whose installed desktop entry names the interface in X-KDE-DBUS-Restricted-Interfaces
// (and whose Exec is the program's own path). Throws PlatformError ("failed to read the
// screen"), saying why, when there is no bus, KWin is not there, refuses, or answers with
// something unusable. `withPointer` draws the pointer in, as a test's look at the screen wants.
formats::PixelBuffer CaptureKWinWorkspace(const PortalOptions& options = {},
                                          bool withPointer = false);

}  // namespace riddled::platform::portal
