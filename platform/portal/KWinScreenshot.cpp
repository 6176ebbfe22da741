// CaptureWorkspace: KWin writes the raw pixels into a pipe handed over with the call, and
// describes them in its reply.
#include "platform/portal/KWinScreenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/PlatformError.h"
#include "platform/portal/BusConnection.h"
#include "platform/portal/SessionBus.h"
#include "platform/posix/UniqueFd.h"

namespace riddled::platform::portal {

namespace {

// QImage's formats whose pixels are 32-bit 0xAARRGGBB words: RGB32, ARGB32, premultiplied
// ARGB32. Only opaque pictures come from a screen, so premultiplying changes nothing.
bool IsXrgbWords(std::uint32_t format) { return format >= 4 && format <= 6; }

void AppendOption(DBusMessageIter& dict, const char* key, dbus_bool_t value) {
  DBusMessageIter entry;
  DBusMessageIter variant;
  dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(&dict, &entry);
}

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
  if (!dbus_message_iter_init(reply, &body) ||
      dbus_message_iter_get_arg_type(&body) != DBUS_TYPE_ARRAY) {
    return std::nullopt;
  }
  Description description;
  DBusMessageIter entries;
  dbus_message_iter_recurse(&body, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    DBusMessageIter value;
    if (!dbus_message_iter_next(&entry) ||
        dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
      continue;
    }
    dbus_message_iter_recurse(&entry, &value);
    const std::string_view name(key);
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
  }
  return description;
}

// Reads the pipe to its end, or until the deadline.
bool ReadAll(int fd, std::vector<std::uint8_t>& bytes, const Deadline& deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, deadline.RemainingMs());
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || deadline.Passed()) return false;
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::optional<formats::PixelBuffer> CaptureKWinWorkspace(const PortalOptions& options,
                                                         bool withPointer) {
  const std::optional<std::string> address =
      options.busAddress.empty() ? SessionBusAddress() : options.busAddress;
  if (!address) return std::nullopt;
  try {
    const Deadline deadline(options.timeout);
    std::string uniqueName;
    ConnectionHandle connection = ConnectToBus(*address, deadline, uniqueName);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    posix::UniqueFd readEnd(ends[0]);
    posix::UniqueFd writeEnd(ends[1]);

    MessageHandle call = NewCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                 "org.kde.KWin.ScreenShot2", "CaptureWorkspace");
    DBusMessageIter arguments;
    dbus_message_iter_init_append(call.get(), &arguments);
    DBusMessageIter dict;
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &dict);
    AppendOption(dict, "include-cursor", withPointer);
    AppendOption(dict, "native-resolution", TRUE);
    dbus_message_iter_close_container(&arguments, &dict);
    const int pipeFd = writeEnd.Get();
    if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &pipeFd)) {
      return std::nullopt;
    }
    DbusError error;
    MessageHandle reply = Call(connection.get(), call.get(), deadline, error);
    // KWin holds its own copy of the write end: the pipe ends when KWin has written it all.
    writeEnd.Reset();
    if (!reply) return std::nullopt;
    const std::optional<Description> description = Describe(reply.get());
    if (!description || !description->raw || !IsXrgbWords(description->format) ||
        description->width == 0 || description->height == 0 ||
        description->stride < description->width * 4 || description->width > 65536 ||
        description->height > 65536) {
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(description->stride) *
                                    description->height);
    if (!ReadAll(readEnd.Get(), bytes, deadline)) return std::nullopt;
    formats::PixelBuffer image{
        static_cast<int>(description->width), static_cast<int>(description->height), {}};
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
      std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                  bytes.data() + static_cast<std::size_t>(y) * description->stride,
                  static_cast<std::size_t>(image.width) * 4);
    }
    return image;
  } catch (const PlatformError&) {
    // A bus that cannot be reached now will not serve the portal either; its own words say so.
    return std::nullopt;
  }
}

}  // namespace riddled::platform::portal
