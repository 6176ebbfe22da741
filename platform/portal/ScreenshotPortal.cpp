// The xdg-desktop-portal Screenshot request over libdbus, on a private connection with one
// deadline for every step, so that a silent bus or portal cannot hang the program.
#include "platform/portal/ScreenshotPortal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>

#include "platform/PlatformError.h"
#include "platform/portal/BusConnection.h"
#include "platform/portal/DbusHandles.h"
#include "platform/portal/PortalAdvice.h"

namespace riddled::platform::portal {

namespace {

const char* const kWhat = "failed to read the screen";
const char* const kPortalName = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kScreenshotInterface = "org.freedesktop.portal.Screenshot";
const char* const kRequestInterface = "org.freedesktop.portal.Request";
// The longest the answer loop sleeps before it asks whether to stop.
constexpr std::chrono::milliseconds kStopCheck{100};

[[noreturn]] void Fail(const std::string& why) { throw PlatformError(kWhat, why); }

// A token the request path is made of: letters, digits and underscores only.
std::string NewToken() {
  std::random_device random;
  // Each draw gives 32 bits, so two of them fill the 64-bit value.
  const std::uint64_t value = (std::uint64_t{random()} << 32) | random();
  // Sixteen hex digits and the closing NUL. The zero padding keeps the length fixed: 0x2a becomes
  // "riddled_000000000000002a".
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return std::string("riddled_") + text;
}

// The request object the portal will create for this connection and token: the unique name
// without its colon and with its dots as underscores.
std::string RequestPath(std::string_view uniqueName, const std::string& token) {
  // With the unique name ":1.42" and the token "riddled_x" the result is
  // /org/freedesktop/portal/desktop/request/1_42/riddled_x. It must come out exactly as the portal
  // builds it, or the first subscription listens on the wrong path.
  std::string sender(uniqueName.substr(uniqueName.starts_with(':') ? 1 : 0));
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Waits for the bus's reply instead of just sending the rule, so that the subscription is in force
// on return and a refusal is reported here, not as an answer that never comes. The rule names one
// request path, which leaves other requests' responses out.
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

MessageHandle NewScreenshotCall(const std::string& token) {
  MessageHandle call = NewCall(kPortalName, kPortalPath, kScreenshotInterface, "Screenshot");
  DBusMessageIter arguments;
  dbus_message_iter_init_append(call.get(), &arguments);
  const char* parentWindow = "";
  DBusMessageIter options;
  // The arguments have the signature "sa{sv}". The array is opened with the signature of its
  // elements alone, without the leading "a".
  if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &parentWindow) ||
      !dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options)) {
    Fail("out of memory for a D-Bus message");
  }
  const char* tokenText = token.c_str();
  // libdbus reads a dbus_bool_t through the pointer, which is wider than a C++ bool, so the type
  // matters here.
  const dbus_bool_t interactive = FALSE;
  // This has to be the token that RequestPath was given, since the portal makes it the last part
  // of the request's path.
  AppendOption(options, "handle_token", DBUS_TYPE_STRING, &tokenText);
  AppendOption(options, "interactive", DBUS_TYPE_BOOLEAN, &interactive);
  if (!dbus_message_iter_close_container(&arguments, &options)) {
    Fail("out of memory for a D-Bus message");
  }
  return call;
}

// Turns the error of the Screenshot call into the reason shown to the user. The cases go from no
// portal on the bus, through a portal without the screenshot interface, to one that stays silent;
// the rest is passed on in the bus's own words. The second case asks the bus further questions, so
// the connection must still be open.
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
  if (dbus_message_iter_next(&body)) {
    ForEachEntry(body, [&](std::string_view key, DBusMessageIter& value) {
      if (key == "uri" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&value, &text);
        uri = text;
      }
    });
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
  // Without memory for the message the withdrawal is skipped: the caller is about to throw its own
  // reason, which should not be hidden by this one.
  if (close) {
    dbus_message_set_no_reply(close.get(), TRUE);
    dbus_connection_send(connection, close.get(), nullptr);
    // Sending only queues the message. It must be written out now, because the caller throws next
    // and gives up the connection.
    dbus_connection_flush(connection);
  }
}

}  // namespace

std::string CurrentDesktop(const PortalOptions& options) {
  // A desktop given in the options counts even when it is an empty string; only an unset one falls
  // back to the environment.
  if (options.desktop) {
    return *options.desktop;
  }
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop ? desktop : "";
}

std::string RequestScreenshotUri(const PortalOptions& options,
                                 std::chrono::milliseconds* answerTime) {
  const Deadline deadline(options.timeout);
  const std::string address = BusAddress(options.busAddress);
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
