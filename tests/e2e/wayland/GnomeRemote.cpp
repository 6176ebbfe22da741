// A test's hands and eyes on a GNOME session, driven by lines on standard input:
//
//   riddled_gnome_remote
//   move X Y          puts the pointer at (X, Y) of the layout
//   click             presses and releases the left button
//   key KEYSYM        presses and releases a key, its X keysym in hex (ff1b is Escape)
//   shot FILE         writes a PNG of the screen, without the pointer
//   shot-pointer FILE the same with the pointer drawn in
//   wait-blue X Y     takes screenshots until the pixel at (X, Y) is pure blue, the credit's
//                     colour, and answers "ok MS", the milliseconds since the line was read
//                     (an error after 20 s)
//
// Each line is answered with "ok" once GNOME has taken it, or "error: ..." if it refused.
// Input goes through Mutter's remote-desktop session, whose relative motion is not accelerated;
// the pointer is first pushed into the top-left corner so that every move lands exactly. The
// screen comes from GNOME Shell's own screenshot service, which answers only callers that own
// one of a few well-known names: this one owns org.gnome.Screenshot.
#include <dbus/dbus.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/portal/DbusHandles.h"
#include "tests/support/WaylandSupport.h"

namespace {

using riddled::platform::portal::ConnectionHandle;
using riddled::platform::portal::DbusError;
using riddled::platform::portal::MessageHandle;

const char* const kMutter = "org.gnome.Mutter.RemoteDesktop";
const char* const kSession = "org.gnome.Mutter.RemoteDesktop.Session";

class Gnome {
 public:
  Gnome() {
    DbusError error;
    bus_.reset(dbus_bus_get_private(DBUS_BUS_SESSION, error.Get()));
    if (!bus_) throw std::runtime_error("no session bus: " + error.Message());
    if (dbus_bus_request_name(bus_.get(), "org.gnome.Screenshot", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              error.Get()) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      throw std::runtime_error("cannot own org.gnome.Screenshot");
    }
    MessageHandle created =
        Call(New(kMutter, "/org/gnome/Mutter/RemoteDesktop", kMutter, "CreateSession"));
    const char* path = nullptr;
    dbus_message_get_args(created.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
    session_ = path;
    Call(New(kMutter, session_.c_str(), kSession, "Start"));
  }

  void Move(double x, double y) {
    // Far past the corner, which the pointer stops at; then exactly to the point.
    Relative(-100000, -100000);
    Relative(x, y);
  }

  void Click() {
    for (const dbus_bool_t pressed : {TRUE, FALSE}) {
      MessageHandle call = New(kMutter, session_.c_str(), kSession, "NotifyPointerButton");
      const dbus_int32_t button = BTN_LEFT;
      dbus_message_append_args(call.get(), DBUS_TYPE_INT32, &button, DBUS_TYPE_BOOLEAN, &pressed,
                               DBUS_TYPE_INVALID);
      Call(std::move(call));
    }
  }

  void Key(dbus_uint32_t keysym) {
    for (const dbus_bool_t pressed : {TRUE, FALSE}) {
      MessageHandle call = New(kMutter, session_.c_str(), kSession, "NotifyKeyboardKeysym");
      dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_BOOLEAN, &pressed,
                               DBUS_TYPE_INVALID);
      Call(std::move(call));
    }
  }

  void Shot(const std::string& file, bool withPointer) {
    MessageHandle call = New("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                             "org.gnome.Shell.Screenshot", "Screenshot");
    const dbus_bool_t cursor = withPointer;
    const dbus_bool_t flash = FALSE;
    const char* name = file.c_str();
    dbus_message_append_args(call.get(), DBUS_TYPE_BOOLEAN, &cursor, DBUS_TYPE_BOOLEAN, &flash,
                             DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    MessageHandle reply = Call(std::move(call));
    dbus_bool_t success = FALSE;
    const char* written = nullptr;
    if (!dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &success, DBUS_TYPE_STRING,
                               &written, DBUS_TYPE_INVALID) ||
        !success) {
      throw std::runtime_error("GNOME Shell did not take the screenshot");
    }
  }

 private:
  static MessageHandle New(const char* destination, const char* path, const char* interface,
                           const char* method) {
    return MessageHandle(dbus_message_new_method_call(destination, path, interface, method));
  }

  MessageHandle Call(MessageHandle call) {
    DbusError error;
    MessageHandle reply(
        dbus_connection_send_with_reply_and_block(bus_.get(), call.get(), 20000, error.Get()));
    if (!reply) {
      throw std::runtime_error(dbus_message_get_member(call.get()) + std::string(": ") +
                               error.Message());
    }
    return reply;
  }

  void Relative(double dx, double dy) {
    MessageHandle call = New(kMutter, session_.c_str(), kSession, "NotifyPointerMotionRelative");
    dbus_message_append_args(call.get(), DBUS_TYPE_DOUBLE, &dx, DBUS_TYPE_DOUBLE, &dy,
                             DBUS_TYPE_INVALID);
    Call(std::move(call));
  }

  ConnectionHandle bus_;
  std::string session_;
};

}  // namespace

int main() {
  try {
    Gnome gnome;
    for (std::string line; std::getline(std::cin, line);) {
      std::istringstream words(line);
      std::string command;
      words >> command;
      try {
        if (command == "move") {
          double x = 0;
          double y = 0;
          words >> x >> y;
          gnome.Move(x, y);
        } else if (command == "click") {
          gnome.Click();
        } else if (command == "key") {
          std::string keysym;
          words >> keysym;
          gnome.Key(static_cast<dbus_uint32_t>(std::stoul(keysym, nullptr, 16)));
        } else if (command == "wait-blue") {
          const auto start = std::chrono::steady_clock::now();
          int x = 0;
          int y = 0;
          words >> x >> y;
          const std::string file = std::filesystem::temp_directory_path() / "riddled-wait-blue.png";
          for (;;) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
              throw std::runtime_error("no blue within 20 s");
            }
            gnome.Shot(file, false);
            const auto image = riddled::test::ReadPng(file);
            if (image.At(x, y) == 0x0000ff) {
              break;
            }
          }
          std::filesystem::remove(file);
          riddled::test::AnswerWaited(start);
          continue;
        } else if (command == "shot" || command == "shot-pointer") {
          std::string file;
          words >> file;
          gnome.Shot(file, command == "shot-pointer");
        } else {
          throw std::runtime_error("unknown command " + command);
        }
        std::cout << "ok" << std::endl;
      } catch (const std::exception& error) {
        std::cout << "error: " << error.what() << std::endl;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gnome remote: %s\n", error.what());
    return 1;
  }
  return 0;
}
