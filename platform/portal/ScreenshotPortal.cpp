// The xdg-desktop-portal Screenshot request over libdbus, on a private connection with one
// deadline for every step, so that a silent bus or portal cannot hang the program.
#include "platform/portal/ScreenshotPortal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>

#include "platform/PlatformError.h"
#include "platform/portal/BusConnection.h"
#include "platform/portal/DbusHandles.h"
#include "platform/portal/PortalAdvice.h"
#include "platform/portal/PortalBackends.h"
#include "platform/portal/SessionBus.h"

namespace riddled::platform::portal {

namespace {

const char* const kWhat = "failed to read the screen";
const char* const kPortalName = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kScreenshotInterface = "org.freedesktop.portal.Screenshot";
const char* const kRequestInterface = "org.freedesktop.portal.Request";
const char* const kPermissionStore = "org.freedesktop.impl.portal.PermissionStore";
const char* const kPermissionStorePath = "/org/freedesktop/impl/portal/PermissionStore";
// The longest the answer loop sleeps before it asks whether to stop.
constexpr std::chrono::milliseconds kStopCheck{100};

[[noreturn]] void Fail(const std::string& why) { throw PlatformError(kWhat, why); }

std::string BusAddress(const PortalOptions& options) {
  if (!options.busAddress.empty()) {
    return options.busAddress;
  }
  if (std::optional<std::string> address = SessionBusAddress()) {
    return *address;
  }
  Fail(
      "there is no session bus to reach the screenshot portal (DBUS_SESSION_BUS_ADDRESS is "
      "not set)");
}

// A token the request path is made of: letters, digits and underscores only.
std::string NewToken() {
  std::random_device random;
  const std::uint64_t value = (std::uint64_t{random()} << 32) | random();
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return std::string("riddled_") + text;
}

// The request object the portal will create for this connection and token: the unique name
// without its colon and with its dots as underscores.
std::string RequestPath(std::string_view uniqueName, const std::string& token) {
  std::string sender(uniqueName.substr(uniqueName.starts_with(':') ? 1 : 0));
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void AddResponseMatch(DBusConnection* connection, const std::string& path,
                      const Deadline& deadline) {
  const std::string rule = std::string("type='signal',interface='") + kRequestInterface +
                           "',member='Response',path='" + path + "'";
  MessageHandle call = NewCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
  const char* text = rule.c_str();
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
    Fail("out of memory for a D-Bus message");
  }
  DbusError error;
  if (!Call(connection, call.get(), deadline, error)) {
    Fail(IsTimeout(error)
             ? "the session bus did not answer within " + deadline.LimitText()
             : "the session bus refused to pass on the portal's answer (" + error.Message() + ")");
  }
}

void AppendOption(DBusMessageIter& dict, const char* key, int type, const void* value) {
  const char signature[2] = {static_cast<char>(type), '\0'};
  DBusMessageIter entry;
  DBusMessageIter variant;
  if (!dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
      !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) ||
      !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) ||
      !dbus_message_iter_append_basic(&variant, type, value) ||
      !dbus_message_iter_close_container(&entry, &variant) ||
      !dbus_message_iter_close_container(&dict, &entry)) {
    Fail("out of memory for a D-Bus message");
  }
}

MessageHandle NewScreenshotCall(const std::string& token) {
  MessageHandle call = NewCall(kPortalName, kPortalPath, kScreenshotInterface, "Screenshot");
  DBusMessageIter arguments;
  dbus_message_iter_init_append(call.get(), &arguments);
  const char* parentWindow = "";
  DBusMessageIter options;
  if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &parentWindow) ||
      !dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options)) {
    Fail("out of memory for a D-Bus message");
  }
  const char* tokenText = token.c_str();
  const dbus_bool_t interactive = FALSE;
  AppendOption(options, "handle_token", DBUS_TYPE_STRING, &tokenText);
  AppendOption(options, "interactive", DBUS_TYPE_BOOLEAN, &interactive);
  if (!dbus_message_iter_close_container(&arguments, &options)) {
    Fail("out of memory for a D-Bus message");
  }
  return call;
}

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

// The back ends that this desktop's portal would take its screenshots from, installed but not
// on the bus: they were started with the portal and did not stay.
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

bool PipeWireRunning() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime && std::filesystem::exists(std::filesystem::path(runtime) / "pipewire-0", error);
}

std::string CallFailure(DBusConnection* connection, const DbusError& error,
                        const Deadline& deadline, const std::string& desktop) {
  if (error.Is(DBUS_ERROR_SERVICE_UNKNOWN) || error.Is(DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return NoPortalWhy(DesktopFromName(desktop));
  }
  if (error.Is(DBUS_ERROR_UNKNOWN_METHOD) || error.Is(DBUS_ERROR_UNKNOWN_INTERFACE) ||
      error.Is(DBUS_ERROR_UNKNOWN_OBJECT)) {
    return NoScreenshotServiceWhy(DesktopFromName(desktop),
                                  IdleScreenshotBackends(connection, desktop, deadline),
                                  PipeWireRunning());
  }
  if (IsTimeout(error)) {
    return "the screenshot portal did not answer within " + deadline.LimitText();
  }
  return "the screenshot portal failed (" + error.Name() + ": " + error.Message() + ")";
}

// The permission store's screenshot answer for programs outside a sandbox (the empty
// application id), which is what the portal goes by for this program; empty when it holds none
// or cannot be asked.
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
  if (!reply || !dbus_message_iter_init(reply.get(), &body) ||
      dbus_message_iter_get_arg_type(&body) != DBUS_TYPE_ARRAY) {
    return std::nullopt;
  }
  // a{sas}: for each application id, its answers.
  DBusMessageIter apps;
  dbus_message_iter_recurse(&body, &apps);
  for (; dbus_message_iter_get_arg_type(&apps) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&apps)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&apps, &entry);
    const char* app = nullptr;
    dbus_message_iter_get_basic(&entry, &app);
    DBusMessageIter answers;
    if (std::string_view(app) != "" || !dbus_message_iter_next(&entry) ||
        dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_ARRAY) {
      continue;
    }
    dbus_message_iter_recurse(&entry, &answers);
    if (dbus_message_iter_get_arg_type(&answers) == DBUS_TYPE_STRING) {
      const char* answer = nullptr;
      dbus_message_iter_get_basic(&answers, &answer);
      if (std::string_view(answer) == "yes") return true;
      if (std::string_view(answer) == "no") return false;
    }
  }
  return std::nullopt;
}

// Where KDE's portal saves its pictures: the user's pictures folder from user-dirs.dirs, or
// ~/Pictures.
std::optional<std::filesystem::path> PicturesFolder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    return std::nullopt;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path dirs =
      std::filesystem::path(config && *config ? config : std::string(home) + "/.config") /
      "user-dirs.dirs";
  std::ifstream in(dirs);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    if (value.starts_with('/')) return value;
  }
  return std::filesystem::path(home) / "Pictures";
}

std::optional<std::filesystem::path> MissingPicturesFolder() {
  std::optional<std::filesystem::path> folder = PicturesFolder();
  std::error_code error;
  if (folder && std::filesystem::is_directory(*folder, error)) {
    return std::nullopt;
  }
  return folder;
}

// Reads a Response's (u, a{sv}) body: the code, and the "uri" result if it is a string.
std::string UriFromResponse(DBusConnection* connection, DBusMessage* response,
                            const std::string& desktop, bool afterDialogTimeout) {
  DBusMessageIter body;
  if (!dbus_message_iter_init(response, &body) ||
      dbus_message_iter_get_arg_type(&body) != DBUS_TYPE_UINT32) {
    Fail("the screenshot portal sent a malformed answer");
  }
  dbus_uint32_t code = 0;
  dbus_message_iter_get_basic(&body, &code);
  if (code == 1) {
    const Desktop kind = DesktopFromName(desktop);
    Fail(CancelledWhy(kind, kind == Desktop::Kde ? MissingPicturesFolder() : std::nullopt));
  }
  if (code == 2) {
    const std::optional<bool> allowed = StoredPermission(connection);
    if (!allowed && afterDialogTimeout) {
      Fail(UnansweredDialogWhy(DesktopFromName(desktop)));
    }
    Fail(FailedWhy(DesktopFromName(desktop), allowed));
  }
  if (code != 0) {
    Fail("the screenshot portal answered with the unknown code " + std::to_string(code));
  }
  std::optional<std::string> uri;
  if (dbus_message_iter_next(&body) && dbus_message_iter_get_arg_type(&body) == DBUS_TYPE_ARRAY &&
      dbus_message_iter_get_element_type(&body) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter results;
    dbus_message_iter_recurse(&body, &results);
    for (; dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&results)) {
      DBusMessageIter entry;
      dbus_message_iter_recurse(&results, &entry);
      if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) {
        continue;
      }
      const char* key = nullptr;
      dbus_message_iter_get_basic(&entry, &key);
      DBusMessageIter value;
      if (std::string_view(key) != "uri" || !dbus_message_iter_next(&entry) ||
          dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
        continue;
      }
      dbus_message_iter_recurse(&entry, &value);
      if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&value, &text);
        uri = text;
      }
    }
  }
  if (!uri) {
    Fail("the screenshot portal answered without a picture");
  }
  return *uri;
}

// Withdraws a request that is no longer awaited, so the desktop does not take the screenshot
// later and leave the picture on disk with nobody to delete it.
void CloseRequest(DBusConnection* connection, const std::string& path) {
  MessageHandle close(
      dbus_message_new_method_call(kPortalName, path.c_str(), kRequestInterface, "Close"));
  if (close) {
    dbus_message_set_no_reply(close.get(), TRUE);
    dbus_connection_send(connection, close.get(), nullptr);
    dbus_connection_flush(connection);
  }
}

}  // namespace

std::string CurrentDesktop(const PortalOptions& options) {
  if (options.desktop) {
    return *options.desktop;
  }
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop ? desktop : "";
}

std::string RequestScreenshotUri(const PortalOptions& options,
                                 std::chrono::milliseconds* answerTime) {
  const Deadline deadline(options.timeout);
  const std::string address = BusAddress(options);
  const std::string desktop = CurrentDesktop(options);
  std::string uniqueName;
  ConnectionHandle connection = ConnectToBus(address, deadline, uniqueName);
  DbusError error;

  // Subscribed before the call: the portal may answer before its reply to the call arrives.
  const std::string token = NewToken();
  const std::string expectedPath = RequestPath(uniqueName, token);
  AddResponseMatch(connection.get(), expectedPath, deadline);

  MessageHandle call = NewScreenshotCall(token);
  MessageHandle reply = Call(connection.get(), call.get(), deadline, error);
  const char* handle = nullptr;
  if (!reply) {
    Fail(CallFailure(connection.get(), error, deadline, desktop));
  }
  if (!dbus_message_get_args(reply.get(), error.Get(), DBUS_TYPE_OBJECT_PATH, &handle,
                             DBUS_TYPE_INVALID)) {
    Fail("the screenshot portal sent a malformed reply (" + error.Message() + ")");
  }
  const std::string requestPath = handle;
  // Only the portal that took the call can answer it.
  const std::string portal = dbus_message_get_sender(reply.get());
  if (requestPath != expectedPath) {
    // Portals older than the handle_token scheme choose their own path.
    AddResponseMatch(connection.get(), requestPath, deadline);
  }

  const Deadline answer(options.answerTimeout);
  for (;;) {
    while (MessageHandle message{dbus_connection_pop_message(connection.get())}) {
      if (dbus_message_is_signal(message.get(), DBUS_INTERFACE_LOCAL, "Disconnected")) {
        Fail("the session bus went away while waiting for the screenshot portal");
      }
      const char* path = dbus_message_get_path(message.get());
      const char* sender = dbus_message_get_sender(message.get());
      if (dbus_message_is_signal(message.get(), kRequestInterface, "Response") && path && sender &&
          requestPath == path && portal == sender) {
        const auto waited = answer.Limit() - std::chrono::milliseconds(answer.RemainingMs());
        if (answerTime) {
          *answerTime = waited;
        }
        return UriFromResponse(connection.get(), message.get(), desktop,
                               waited >= options.dialogTimeout);
      }
    }
    if (options.stopRequested && options.stopRequested()) {
      CloseRequest(connection.get(), requestPath);
      Fail("stopped while waiting for the desktop's answer");
    }
    if (answer.Passed()) {
      CloseRequest(connection.get(), requestPath);
      Fail(NoAnswerWhy(DesktopFromName(desktop), answer.Limit()));
    }
    const int wait = options.stopRequested
                         ? std::min(answer.RemainingMs(), static_cast<int>(kStopCheck.count()))
                         : answer.RemainingMs();
    if (!dbus_connection_read_write(connection.get(), wait)) {
      Fail("the session bus went away while waiting for the screenshot portal");
    }
  }
}

}  // namespace riddled::platform::portal
