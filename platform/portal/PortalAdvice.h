// The words for a screenshot the desktop did not give: what it said, and what helps on the
// desktop that is running, and on no other; and the facts about the session they go by.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portal/BusConnection.h"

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

// What the advice goes by, found on the way to a failure's message.

// The back ends that this desktop's portal would take its screenshots from, installed but not
// on the bus: they were started with the portal and did not stay.
std::vector<std::string> IdleScreenshotBackends(DBusConnection* connection,
                                                const std::string& desktop,
                                                const Deadline& deadline);

// Whether PipeWire's socket is in XDG_RUNTIME_DIR.
bool PipeWireRunning();

// The permission store's screenshot answer for programs outside a sandbox (the empty
// application id), which is what the portal goes by for this program; empty when it holds none
// or cannot be asked.
std::optional<bool> StoredPermission(DBusConnection* connection);

// The folder KDE's portal saves its pictures into (the user's pictures folder from
// user-dirs.dirs, or ~/Pictures), when it does not exist.
std::optional<std::filesystem::path> MissingPicturesFolder();

}  // namespace riddled::platform::portal
