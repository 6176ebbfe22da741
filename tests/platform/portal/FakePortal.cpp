// A stand-in for org.freedesktop.portal.Desktop on a test's private bus: answers Screenshot
// the way its mode says, so the client's every answer and failure can be seen.
//
//   riddled_fake_portal MODE PICTURES LOG [STORED]
//
// Modes: png (a real 64x48 pattern PNG), not-png (a text file), refuse (code 2), cancel
// (code 1), silent (never answers), no-uri (code 0 without a uri), http-uri (a uri that is not
// a file), no-screenshot (a portal without the Screenshot interface), png-once (png for the
// first request, silent for the rest), asks (the first answer 1.2 s late, as after a person's
// answer to a permission dialog, with the pattern dimmed as under a fading dialog; png after). The
// Response is sent before the method's reply, as a portal may, so a client that subscribes late
// misses it; only the late answer comes after the reply. With STORED ("yes" or "no") it is the
// permission store as well, holding that screenshot answer for programs outside a sandbox. It
// prints "ready" once it owns its names, and notes each request
// ("token=... interactive=...") and each Close in LOG.
#include <dbus/dbus.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/portal/BusConnection.h"
#include "platform/portal/DbusHandles.h"
#include "tests/support/WaylandSupport.h"

namespace {

using riddled::platform::portal::ConnectionHandle;
using riddled::platform::portal::DbusError;
using riddled::platform::portal::MessageHandle;

struct Request {
  std::string token;
  bool interactive = true;
};

Request ReadRequest(DBusMessage* call) {
  Request request;
  DBusMessageIter args;
  dbus_message_iter_init(call, &args);
  dbus_message_iter_next(&args);
  riddled::platform::portal::ForEachEntry(args, [&](std::string_view key, DBusMessageIter& value) {
    if (key == "handle_token" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
      const char* token = nullptr;
      dbus_message_iter_get_basic(&value, &token);
      request.token = token;
    } else if (key == "interactive" &&
               dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN) {
      dbus_bool_t interactive = TRUE;
      dbus_message_iter_get_basic(&value, &interactive);
      request.interactive = interactive;
    }
  });
  return request;
}

void SendResponse(DBusConnection* bus, const std::string& path, dbus_uint32_t code,
                  const std::string* uri) {
  MessageHandle signal(
      dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response"));
  DBusMessageIter args;
  dbus_message_iter_init_append(signal.get(), &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
  DBusMessageIter results;
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
  if (uri) {
    const char* text = uri->c_str();
    riddled::platform::portal::AppendOption(results, "uri", DBUS_TYPE_STRING, &text);
  }
  dbus_message_iter_close_container(&args, &results);
  dbus_connection_send(bus, signal.get(), nullptr);
}

void AnswerLookup(DBusConnection* bus, DBusMessage* call, const std::string& stored) {
  MessageHandle reply(dbus_message_new_method_return(call));
  DBusMessageIter args;
  dbus_message_iter_init_append(reply.get(), &args);
  DBusMessageIter apps;
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sas}", &apps);
  DBusMessageIter entry;
  dbus_message_iter_open_container(&apps, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  const char* app = "";
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &app);
  DBusMessageIter answers;
  dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "s", &answers);
  const char* answer = stored.c_str();
  dbus_message_iter_append_basic(&answers, DBUS_TYPE_STRING, &answer);
  dbus_message_iter_close_container(&entry, &answers);
  dbus_message_iter_close_container(&apps, &entry);
  dbus_message_iter_close_container(&args, &apps);
  DBusMessageIter data;
  dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "b", &data);
  const dbus_bool_t none = FALSE;
  dbus_message_iter_append_basic(&data, DBUS_TYPE_BOOLEAN, &none);
  dbus_message_iter_close_container(&args, &data);
  dbus_connection_send(bus, reply.get(), nullptr);
  dbus_connection_flush(bus);
}

void AnswerUnknown(DBusConnection* bus, DBusMessage* call) {
  MessageHandle reply(dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method"));
  dbus_connection_send(bus, reply.get(), nullptr);
  dbus_connection_flush(bus);
}

void Reply(DBusConnection* bus, DBusMessage* call, const std::string& path) {
  MessageHandle reply(dbus_message_new_method_return(call));
  const char* handle = path.c_str();
  dbus_message_append_args(reply.get(), DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
  dbus_connection_send(bus, reply.get(), nullptr);
  dbus_connection_flush(bus);
}

void Answer(DBusConnection* bus, DBusMessage* call, std::string mode, const std::string& pictures,
            std::ofstream& log, int requests) {
  if (mode == "png-once") mode = requests == 1 ? "png" : "silent";
  if (mode == "asks") mode = requests == 1 ? "dimmed" : "png";
  const Request request = ReadRequest(call);
  log << "token=" << request.token << " interactive=" << request.interactive << "\n" << std::flush;
  std::string sender = dbus_message_get_sender(call) + 1;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  const std::string path =
      "/org/freedesktop/portal/desktop/request/" + sender + "/" + request.token;

  // A name with a space and a percent sign, so the URI carries escapes to decode.
  const std::string file = pictures + "/shot 1%.png";
  const std::string uri = "file://" + pictures + "/shot%201%25.png";
  int width = 0;
  int height = 0;
  if (mode == "png") {
    riddled::test::WritePng(file, riddled::test::PatternImage(64, 48));
    SendResponse(bus, path, 0, &uri);
  } else if (std::sscanf(mode.c_str(), "png-%dx%d", &width, &height) == 2) {
    // A picture of a whole desktop of that size.
    riddled::test::WritePng(file, riddled::test::PatternImage(width, height));
    SendResponse(bus, path, 0, &uri);
  } else if (mode == "dimmed") {
    auto picture = riddled::test::PatternImage(64, 48);
    for (std::uint32_t& pixel : picture.pixels) pixel = 0xff000000u | ((pixel >> 1) & 0x7f7f7f);
    // The reply first, as a portal gives it before it shows its dialog.
    Reply(bus, call, path);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    riddled::test::WritePng(file, picture);
    SendResponse(bus, path, 0, &uri);
  } else if (mode == "not-png") {
    std::ofstream(file) << "this is not a picture\n";
    SendResponse(bus, path, 0, &uri);
  } else if (mode == "refuse") {
    SendResponse(bus, path, 2, nullptr);
  } else if (mode == "refuse-late") {
    // As GNOME's portal does when nobody answers its dialog: the reply, then "failed" once its
    // wait for the dialog runs out.
    Reply(bus, call, path);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SendResponse(bus, path, 2, nullptr);
  } else if (mode == "cancel") {
    SendResponse(bus, path, 1, nullptr);
  } else if (mode == "no-uri") {
    SendResponse(bus, path, 0, nullptr);
  } else if (mode == "http-uri") {
    const std::string web = "http://example.invalid/shot.png";
    SendResponse(bus, path, 0, &web);
  }
  if (mode != "dimmed" && mode != "refuse-late") Reply(bus, call, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s MODE PICTURES LOG [STORED]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string pictures = argv[2];
  const std::string stored = argc == 5 ? argv[4] : "";
  std::ofstream log(argv[3], std::ios::app);
  DbusError error;
  ConnectionHandle bus(dbus_bus_get_private(DBUS_BUS_SESSION, error.Get()));
  if (!bus) {
    std::fprintf(stderr, "fake portal: %s\n", error.Message().c_str());
    return 1;
  }
  if (dbus_bus_request_name(bus.get(), "org.freedesktop.portal.Desktop",
                            DBUS_NAME_FLAG_DO_NOT_QUEUE,
                            error.Get()) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "fake portal: cannot own the name\n");
    return 1;
  }
  if (!stored.empty() &&
      dbus_bus_request_name(bus.get(), "org.freedesktop.impl.portal.PermissionStore",
                            DBUS_NAME_FLAG_DO_NOT_QUEUE,
                            error.Get()) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "fake portal: cannot own the permission store's name\n");
    return 1;
  }
  int requests = 0;
  std::printf("ready\n");
  std::fflush(stdout);
  while (dbus_connection_read_write(bus.get(), -1)) {
    while (MessageHandle message{dbus_connection_pop_message(bus.get())}) {
      if (dbus_message_is_method_call(message.get(), "org.freedesktop.portal.Screenshot",
                                      "Screenshot") &&
          mode != "no-screenshot") {
        Answer(bus.get(), message.get(), mode, pictures, log, ++requests);
      } else if (dbus_message_is_method_call(message.get(), "org.freedesktop.portal.Request",
                                             "Close")) {
        log << "closed " << dbus_message_get_path(message.get()) << "\n" << std::flush;
      } else if (dbus_message_is_method_call(
                     message.get(), "org.freedesktop.impl.portal.PermissionStore", "Lookup") &&
                 !stored.empty()) {
        AnswerLookup(bus.get(), message.get(), stored);
      } else if (dbus_message_get_type(message.get()) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        AnswerUnknown(bus.get(), message.get());
      }
    }
  }
  return 0;
}
