// Asking the xdg-desktop-portal for a screenshot over the session bus.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace riddled::platform::portal {

struct PortalOptions {
  // The bus to use; empty means the user's session bus.
  std::string busAddress;
  // Each step on the bus, from connecting to the call's reply, must fit in this.
  std::chrono::milliseconds timeout{5000};
  // The answer comes after the call's reply, and may wait on the desktop's permission dialog:
  // the portal itself waits 25 s for the user there, and a little longer is waited here.
  std::chrono::milliseconds answerTimeout{30000};
  // How long the desktop's portal waits for its permission dialog (GNOME's: 25 s, the bus's own
  // limit on a call). A failure answered no sooner, with nothing stored, is the dialog timing
  // out: nobody said yes.
  std::chrono::milliseconds dialogTimeout{25000};
  // Asked every 100 ms while the answer is awaited; true withdraws the request and ends the
  // wait at once (the user pressed Ctrl-C, or the session is ending).
  std::function<bool()> stopRequested;
  // The desktop the advice in a failure is for, as XDG_CURRENT_DESKTOP names it; unset means
  // XDG_CURRENT_DESKTOP itself.
  std::optional<std::string> desktop;
};

// The desktop `options` are for: theirs, or XDG_CURRENT_DESKTOP's, or "" when neither says.
std::string CurrentDesktop(const PortalOptions& options);

// Calls org.freedesktop.portal.Screenshot.Screenshot without interaction and waits for the
// request's Response. Returns the URI of the file the portal wrote. Throws PlatformError, with
// what the desktop said and what helps on it, when there is no bus or portal, the screenshot is
// refused, cancelled or fails, no answer comes in time, or the wait is stopped.
// `answerTime`, when given, is set to the time from the call's reply to the answer: the time
// the desktop took, with any permission dialog it showed.
std::string RequestScreenshotUri(const PortalOptions& options = {},
                                 std::chrono::milliseconds* answerTime = nullptr);

}  // namespace riddled::platform::portal
