// The words for a screenshot the desktop did not give.
#include "platform/portal/PortalAdvice.h"

#include <algorithm>
#include <cctype>

namespace riddled::platform::portal {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string AllowAdvice() { return std::string("to allow them, run: ") + kAllowCommand; }

}  // namespace

const char* const kAllowCommand =
    "busctl --user call org.freedesktop.impl.portal.PermissionStore "
    "/org/freedesktop/impl/portal/PermissionStore org.freedesktop.impl.portal.PermissionStore "
    "SetPermission sbssas screenshot true screenshot \"\" 1 yes";

Desktop DesktopFromName(std::string_view currentDesktop) {
  // The list names the desktop and what it is derived from, most specific first: the first
  // one known decides.
  while (!currentDesktop.empty()) {
    const std::size_t colon = currentDesktop.find(':');
    const std::string_view name = currentDesktop.substr(0, colon);
    if (SameName(name, "GNOME")) return Desktop::Gnome;
    if (SameName(name, "KDE")) return Desktop::Kde;
    for (const char* wlroots : {"sway", "wlroots", "Hyprland", "river", "Wayfire", "labwc"}) {
      if (SameName(name, wlroots)) return Desktop::Wlroots;
    }
    if (colon == std::string_view::npos) break;
    currentDesktop.remove_prefix(colon + 1);
  }
  return Desktop::Other;
}

std::string BackendPackage(Desktop desktop) {
  switch (desktop) {
    case Desktop::Gnome:
      return "xdg-desktop-portal-gnome";
    case Desktop::Kde:
      return "xdg-desktop-portal-kde";
    case Desktop::Wlroots:
      return "xdg-desktop-portal-wlr";
    case Desktop::Other:
      break;
  }
  return "the back end for this desktop";
}

std::string DurationText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string CancelledWhy(Desktop desktop,
                         const std::optional<std::filesystem::path>& missingPictures) {
  std::string why = "the desktop answered that the screenshot was cancelled";
  if (desktop == Desktop::Kde && missingPictures) {
    why +=
        "; KDE's portal answers so when it cannot save the picture, and the folder it saves "
        "into, " +
        missingPictures->string() + ", does not exist: create it";
  }
  return why;
}

std::string FailedWhy(Desktop desktop, std::optional<bool> allowed) {
  if (allowed == false) {
    return "the desktop refused: programs may not take screenshots, as its portal's permission "
           "store says; " +
           AllowAdvice();
  }
  std::string why = "the desktop answered that the screenshot failed";
  if (desktop == Desktop::Gnome && !allowed) {
    why += std::string("; to let programs take screenshots without asking, run: ") + kAllowCommand;
  }
  return why;
}

std::string UnansweredDialogWhy(Desktop desktop) {
  std::string why =
      "the desktop refused: nobody answered its question whether programs may take screenshots";
  if (desktop == Desktop::Gnome) {
    why += " (GNOME's portal asks for 25 s)";
  }
  return why + "; start riddled again and choose Allow, or allow them in advance: " + kAllowCommand;
}

std::string NoAnswerWhy(Desktop desktop, std::chrono::milliseconds limit) {
  std::string why = "the screenshot portal did not answer within " + DurationText(limit) +
                    "; the desktop may be asking for permission to take screenshots";
  if (desktop == Desktop::Gnome) {
    why += std::string(
               " (GNOME's portal stops waiting for its dialog after 25 s, and an answer given "
               "later is not kept: start riddled again and choose Allow, or allow it in "
               "advance: ") +
           kAllowCommand + ")";
  }
  return why;
}

std::string NoPortalWhy(Desktop desktop) {
  return "no screenshot portal is running (org.freedesktop.portal.Desktop is not on the session "
         "bus; install xdg-desktop-portal and " +
         BackendPackage(desktop) + ")";
}

std::string NoScreenshotServiceWhy(Desktop desktop, const std::vector<std::string>& idleBackends,
                                   bool pipeWireRunning) {
  if (idleBackends.empty()) {
    return "the desktop portal has no screenshot service (no back end for this desktop "
           "implements org.freedesktop.portal.Screenshot; install " +
           BackendPackage(desktop) + ")";
  }
  std::string names;
  for (const std::string& name : idleBackends) {
    names += (names.empty() ? "" : ", ") + name;
  }
  std::string why = "the desktop's screenshot back end is installed but did not start (" + names +
                    " is not on the session bus";
  const bool wlr = std::any_of(idleBackends.begin(), idleBackends.end(),
                               [](const auto& name) { return name.ends_with(".wlr"); });
  if (wlr && !pipeWireRunning) {
    why += "; xdg-desktop-portal-wlr needs PipeWire, which is not running";
  }
  return why + ")";
}

}  // namespace riddled::platform::portal
