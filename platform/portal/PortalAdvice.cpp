// The words for a screenshot the desktop did not give, and the facts they go by.
#include "platform/portal/PortalAdvice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/portal/PortalBackends.h"

namespace riddled::platform::portal {

namespace {

// The size test comes first because std::equal reads as many characters from `b` as `a` has. The
// casts are needed since std::tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string AllowAdvice() { return std::string("to allow them, run: ") + kAllowCommand; }

const char* const kPermissionStore = "org.freedesktop.impl.portal.PermissionStore";
const char* const kPermissionStorePath = "/org/freedesktop/impl/portal/PermissionStore";

// Asks the bus itself rather than the service, so the question does not start it. A timeout, an
// error or an unexpected reply all count as no owner.
bool NameHasOwner(DBusConnection* connection, const std::string& name, const Deadline& deadline) {
  MessageHandle call =
      NewCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner");
  const char* text = name.c_str();
  dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  DbusError error;
  MessageHandle reply = Call(connection, call.get(), deadline, error);
  dbus_bool_t owned = FALSE;
  return reply &&
         dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned,
                               DBUS_TYPE_INVALID) &&
         owned;
}

// Takes the first usable XDG_PICTURES_DIR line of user-dirs.dirs, else "Pictures" under the home
// folder. The folder need not exist; nullopt means only that HOME is unset or empty.
std::optional<std::filesystem::path> PicturesFolder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    return std::nullopt;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path dirs =
      std::filesystem::path(config && *config ? config : std::string(home) + "/.config") /
      "user-dirs.dirs";
  // A file that cannot be opened needs no test: the first getline fails and the default below
  // applies.
  std::ifstream in(dirs);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    // Cuts off the key with its opening quote and the closing quote. With HOME at /home/user,
    // XDG_PICTURES_DIR="$HOME/Bilder" gives $HOME/Bilder here and /home/user/Bilder after the next
    // step.
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    // A value that is still not absolute is passed over, and the search goes on with the next
    // line.
    if (value.starts_with('/')) return value;
  }
  return std::filesystem::path(home) / "Pictures";
}

}  // namespace

// Sets the same table and id, both "screenshot", that StoredPermission looks up, and the "yes"
// that it reads as allowed. The 1 is busctl's count of the array's elements.
const char* const kAllowCommand =
    "busctl --user call org.freedesktop.impl.portal.PermissionStore "
    "/org/freedesktop/impl/portal/PermissionStore org.freedesktop.impl.portal.PermissionStore "
    "SetPermission sbssas screenshot true screenshot \"\" 1 yes";

// Names are compared whole and without regard to case: "ubuntu:GNOME" passes over "ubuntu" and
// gives Gnome. An empty string gives Other.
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
    // The last name has no colon after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (colon == std::string_view::npos) break;
    currentDesktop.remove_prefix(colon + 1);
  }
  return Desktop::Other;
}

// The result is placed after "install" in the messages, so Other gives a phrase that reads on
// there instead of a package name.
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

// Whole seconds are shown as seconds, the rest in milliseconds: 25000 gives "25 s", 1500 gives
// "1500 ms".
std::string DurationText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// `missingPictures` is in the form MissingPicturesFolder gives: a path only when the folder is not
// there. Other desktops than KDE get the plain sentence even with a path.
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

// `allowed` has three states, as from StoredPermission: false is a stored refusal, true a stored
// permission, and empty means that no answer is known.
std::string FailedWhy(Desktop desktop, std::optional<bool> allowed) {
  // True only when the optional holds false; an empty one does not equal false and goes on to the
  // general message.
  if (allowed == false) {
    return "the desktop refused: programs may not take screenshots, as its portal's permission "
           "store says; " +
           AllowAdvice();
  }
  std::string why = "the desktop answered that the screenshot failed";
  // Here `!allowed` can only mean empty, since false has returned above. With a stored "yes" the
  // permission is not the cause, so the command would not help.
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

// A timeout does not tell its cause, so the text offers likely ones by desktop. KDE and wlroots
// desktops get only the general sentence.
std::string NoAnswerWhy(Desktop desktop, std::chrono::milliseconds limit) {
  std::string why = "the screenshot portal did not answer within " + DurationText(limit) +
                    "; the desktop may be asking for permission to take screenshots";
  if (desktop == Desktop::Gnome) {
    why += std::string(
               " (GNOME's portal stops waiting for its dialog after 25 s, and an answer given "
               "later is not kept: start riddled again and choose Allow, or allow it in "
               "advance: ") +
           kAllowCommand + ")";
  } else if (desktop == Desktop::Other) {
    // The portal picks its back end by the desktop's name in its own environment; with no name
    // it knows, it may take another desktop's (GNOME's, say), which never answers there.
    why +=
        ", or the portal took another desktop's back end, which never answers here: "
        "XDG_CURRENT_DESKTOP names no desktop it knows (name yours to the session bus before the "
        "portal starts, as: dbus-update-activation-environment XDG_CURRENT_DESKTOP=wlroots, on a "
        "compositor built on wlroots such as cage)";
  }
  return why;
}

std::string NoPortalWhy(Desktop desktop) {
  return "no screenshot portal is running (org.freedesktop.portal.Desktop is not on the session "
         "bus; install xdg-desktop-portal and " +
         BackendPackage(desktop) + ")";
}

// An empty list leads to the advice to install a back end; a filled one leads to the names of
// those that are installed but not running.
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
  // The parenthesis opened here is closed only at the return, so that the PipeWire remark falls
  // inside it.
  std::string why = "the desktop's screenshot back end is installed but did not start (" + names +
                    " is not on the session bus";
  // Looks at the end of the bus name, so one wlr back end anywhere in the list is enough for the
  // remark.
  const bool wlr = std::any_of(idleBackends.begin(), idleBackends.end(),
                               [](const auto& name) { return name.ends_with(".wlr"); });
  if (wlr && !pipeWireRunning) {
    why += "; xdg-desktop-portal-wlr needs PipeWire, which is not running";
  }
  return why + ")";
}

// All the questions share one deadline. After it has passed, each still waits about 1 ms, and a
// back end whose answer does not come in that time is listed as idle.
std::vector<std::string> IdleScreenshotBackends(DBusConnection* connection,
                                                const std::string& desktop,
                                                const Deadline& deadline) {
  std::vector<std::string> idle;
  for (const std::string& name :
       InstalledBackends(BackendFolder(), desktop, "org.freedesktop.impl.portal.Screenshot")) {
    if (!NameHasOwner(connection, name, deadline)) {
      idle.push_back(name);
    }
  }
  return idle;
}

// Looks only for PipeWire's default socket and does not connect to it. The error_code overload
// makes a path that cannot be examined count as not running instead of throwing.
bool PipeWireRunning() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime && std::filesystem::exists(std::filesystem::path(runtime) / "pipewire-0", error);
}

// Empty when the store does not reply, when it has no matching entry, or when the answer is
// neither "yes" nor "no". FailedWhy words these cases differently from a refusal.
std::optional<bool> StoredPermission(DBusConnection* connection) {
  MessageHandle call = NewCall(kPermissionStore, kPermissionStorePath, kPermissionStore, "Lookup");
  const char* table = "screenshot";
  const char* id = "screenshot";
  dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &table, DBUS_TYPE_STRING, &id,
                           DBUS_TYPE_INVALID);
  // Only on the way to a failure's message, so a short wait of its own.
  const Deadline deadline(std::chrono::milliseconds(1000));
  DbusError error;
  MessageHandle reply = Call(connection, call.get(), deadline, error);
  DBusMessageIter body;
  if (!reply || !dbus_message_iter_init(reply.get(), &body)) {
    return std::nullopt;
  }
  // a{sas}: for each application id, its answers.
  std::optional<bool> allowed;
  // The returned bool is not needed: if the body is no dictionary, nothing is visited and
  // `allowed` stays empty.
  ForEachEntry(body, [&](std::string_view app, DBusMessageIter& answers) {
    // Only the entry with an empty application id counts; answers stored for named applications
    // are passed over.
    if (!app.empty() || dbus_message_iter_get_arg_type(&answers) != DBUS_TYPE_ARRAY) {
      return;
    }
    DBusMessageIter answer;
    dbus_message_iter_recurse(&answers, &answer);
    // Reads just the first string of the answers. An empty array has no string type here, so it
    // leaves `allowed` as it was.
    if (dbus_message_iter_get_arg_type(&answer) == DBUS_TYPE_STRING) {
      const char* text = nullptr;
      dbus_message_iter_get_basic(&answer, &text);
      if (std::string_view(text) == "yes") allowed = true;
      if (std::string_view(text) == "no") allowed = false;
    }
  });
  return allowed;
}

// The sense is inverted: a path comes back when the folder is not usable, nullopt when it exists
// or when no home folder is known. CancelledWhy takes the result as it is.
std::optional<std::filesystem::path> MissingPicturesFolder() {
  std::optional<std::filesystem::path> folder = PicturesFolder();
  std::error_code error;
  // A plain file at that path counts as missing too, as does a folder that cannot be examined,
  // since the error_code overload then gives false.
  if (folder && std::filesystem::is_directory(*folder, error)) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace riddled::platform::portal
