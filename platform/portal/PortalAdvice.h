// The words for a screenshot the desktop did not give: what it said, and what helps on the
// desktop that is running, and on no other.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace riddled::platform::portal {

enum class Desktop {
  Gnome,
  Kde,
  Wlroots,  // sway and the other compositors built on wlroots
  Other,
};

// The desktop XDG_CURRENT_DESKTOP names (a colon-separated list, as "ubuntu:GNOME").
Desktop DesktopFromName(std::string_view currentDesktop);

// The portal's back end package for the desktop, as Debian and most distributions name it.
std::string BackendPackage(Desktop desktop);

// "5 s", "400 ms": a limit as the messages give it.
std::string DurationText(std::chrono::milliseconds limit);

// The command that stores "yes" for programs outside a sandbox in the portal's permission store.
extern const char* const kAllowCommand;

// The portal answered 1, "cancelled". `missingPictures` is the folder KDE's back end saves its
// picture into, when that folder does not exist: KDE then answers "cancelled" too.
std::string CancelledWhy(Desktop desktop,
                         const std::optional<std::filesystem::path>& missingPictures);

// The portal answered 2, "failed". `allowed` is the permission store's answer for programs
// outside a sandbox, when it holds one.
std::string FailedWhy(Desktop desktop, std::optional<bool> allowed);

// The portal answered 2, "failed", once its permission dialog had waited as long as it waits,
// with nothing stored: nobody answered the dialog, which the desktop takes as a no.
std::string UnansweredDialogWhy(Desktop desktop);

// No answer came within `limit` of the call.
std::string NoAnswerWhy(Desktop desktop, std::chrono::milliseconds limit);

// org.freedesktop.portal.Desktop is not on the session bus.
std::string NoPortalWhy(Desktop desktop);

// The portal runs without a Screenshot interface. `idleBackends` are the back ends installed for
// this desktop that offer screenshots but are not on the bus; `pipeWireRunning`, whether the
// PipeWire socket is there, which the wlroots back end needs to start at all.
std::string NoScreenshotServiceWhy(Desktop desktop, const std::vector<std::string>& idleBackends,
                                   bool pipeWireRunning);

}  // namespace riddled::platform::portal
