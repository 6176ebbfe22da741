// CaptureWorkspace and CaptureScreen: KWin writes the raw pixels into a pipe handed over with the
// call, and describes them in its reply.
#include "platform/portal/KWinScreenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/PlatformError.h"
#include "platform/portal/BusConnection.h"
#include "platform/portal/PortalAdvice.h"
#include "platform/posix/UniqueFd.h"

namespace riddled::platform::portal {

namespace {

[[noreturn]] void Fail(const std::string& why) {
  throw PlatformError("failed to read the screen", why);
}

// QImage's formats whose pixels are 32-bit 0xAARRGGBB words: RGB32, ARGB32, premultiplied
// ARGB32. Only opaque pictures come from a screen, so premultiplying changes nothing.
bool IsXrgbWords(std::uint32_t format) { return format >= 4 && format <= 6; }

// The defaults stand for keys the reply left out: a width, height or format of 0, or raw at false,
// fails the caller's checks, so a partial reply is turned down without Describe having to report
// which key was missing.
struct Description {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  std::uint32_t format = 0;
  bool raw = false;
};

// The reply's a{sv}: "type" "raw", and the unsigned "width", "height", "stride", "format".
std::optional<Description> Describe(DBusMessage* reply) {
  DBusMessageIter body;
  if (!dbus_message_iter_init(reply, &body)) {
    return std::nullopt;
  }
  Description description;
  const bool dictionary = ForEachEntry(body, [&](std::string_view name, DBusMessageIter& value) {
    if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING && name == "type") {
      const char* type = nullptr;
      dbus_message_iter_get_basic(&value, &type);
      description.raw = std::string_view(type) == "raw";
    } else if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) {
      dbus_uint32_t number = 0;
      dbus_message_iter_get_basic(&value, &number);
      if (name == "width") description.width = number;
      if (name == "height") description.height = number;
      if (name == "stride") description.stride = number;
      if (name == "format") description.format = number;
    }
  });
  if (!dictionary) {
    return std::nullopt;
  }
  return description;
}

// Reads the pipe to its end, or until the deadline.
bool ReadAll(int fd, std::vector<std::uint8_t>& bytes, const Deadline& deadline) {
  std::size_t done = 0;
  // The end is counted from the buffer's size, not from end of file: a writer that closes early
  // makes read return 0, and that is a failure, so a short picture does not come back as a full
  // one.
  while (done < bytes.size()) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, deadline.RemainingMs());
    // A signal only restarts the round, with the remaining time worked out anew, so interruptions
    // do not lengthen the wait.
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || deadline.Passed()) return false;
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Calls one of ScreenShot2's capture methods, whose arguments are the output's name (for the
// methods that take one, else null), the options and the pipe, and reads the picture KWin writes
// into the pipe.
formats::PixelBuffer Capture(const char* method, const char* output, const PortalOptions& options,
                             bool withPointer) {
  const Deadline deadline(options.timeout);
  std::string uniqueName;
  ConnectionHandle connection = ConnectToBus(BusAddress(options.busAddress), deadline, uniqueName);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    Fail(std::string("no pipe for KWin's picture (") + std::strerror(errno) + ")");
  }
  posix::UniqueFd readEnd(ends[0]);
  posix::UniqueFd writeEnd(ends[1]);

  MessageHandle call =
      NewCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method);
  DBusMessageIter arguments;
  dbus_message_iter_init_append(call.get(), &arguments);
  DBusMessageIter dict;
  const dbus_bool_t pointer = withPointer ? TRUE : FALSE;
  const dbus_bool_t native = TRUE;
  if ((output && !dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &output)) ||
      !dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &dict)) {
    Fail("out of memory for a D-Bus message");
  }
  AppendOption(dict, "include-cursor", DBUS_TYPE_BOOLEAN, &pointer);
  AppendOption(dict, "native-resolution", DBUS_TYPE_BOOLEAN, &native);
  const int pipeFd = writeEnd.Get();
  if (!dbus_message_iter_close_container(&arguments, &dict) ||
      !dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &pipeFd)) {
    Fail("out of memory for a D-Bus message");
  }
  DbusError error;
  MessageHandle reply = Call(connection.get(), call.get(), deadline, error);
  // KWin holds its own copy of the write end: the pipe ends when KWin has written it all.
  writeEnd.Reset();
  if (!reply) {
    Fail(IsTimeout(error)
             ? "KWin's screenshot service did not answer within " + deadline.LimitText()
             : "KWin's screenshot service refused (" + error.Name() + ": " + error.Message() + ")");
  }
  const std::optional<Description> description = Describe(reply.get());
  if (!description || !description->raw || !IsXrgbWords(description->format) ||
      description->width == 0 || description->height == 0 ||
      description->stride < description->width * 4 || description->width > 65536 ||
      description->height > 65536) {
    Fail("KWin described a picture that is not 32-bit raw pixels of a sane size");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(description->stride) *
                                  description->height);
  if (!ReadAll(readEnd.Get(), bytes, deadline)) {
    Fail("KWin's picture did not arrive whole within " + deadline.LimitText());
  }
  formats::PixelBuffer image{
      static_cast<int>(description->width), static_cast<int>(description->height), {}};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                bytes.data() + static_cast<std::size_t>(y) * description->stride,
                static_cast<std::size_t>(image.width) * 4);
  }
  return image;
}

}  // namespace

bool OnKde(const PortalOptions& options) {
  return DesktopFromName(CurrentDesktop(options)) == Desktop::Kde;
}

formats::PixelBuffer CaptureKWinWorkspace(const PortalOptions& options, bool withPointer) {
  return Capture("CaptureWorkspace", nullptr, options, withPointer);
}

formats::PixelBuffer CaptureKWinScreen(const std::string& output, const PortalOptions& options,
                                       bool withPointer) {
  return Capture("CaptureScreen", output.c_str(), options, withPointer);
}

}  // namespace riddled::platform::portal
