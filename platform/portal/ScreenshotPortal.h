// Asking the xdg-desktop-portal for a screenshot over the session bus.
#pragma once

#include <chrono>
#include <string>

namespace riddled::platform::portal {

struct PortalOptions {
  // The bus to use; empty means the user's session bus.
  std::string busAddress;
  // The whole exchange, from connecting to the answer, must fit in this.
  std::chrono::milliseconds timeout{5000};
};

// Calls org.freedesktop.portal.Screenshot.Screenshot without interaction and waits for the
// request's Response. Returns the URI of the file the portal wrote. Throws PlatformError, with
// a reason a user can act on, when there is no bus or portal, the screenshot is refused or
// cancelled, or no answer comes in time.
std::string RequestScreenshotUri(const PortalOptions& options = {});

}  // namespace riddled::platform::portal
