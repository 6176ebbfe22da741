// Taking the portal's screenshot file: the URI is outside input, so it is checked strictly, and
// the file is opened relative to its directory so that the file read is the file deleted.
#include "platform/portal/ScreenshotFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PlatformError.h"
#include "platform/posix/UniqueFd.h"

namespace riddled::platform::portal {

namespace {

const char* const kWhat = "failed to read the screen";

// No screenshot is this large; a bigger file is not read into memory.
constexpr off_t kMaxFileBytes = off_t{512} << 20;

[[noreturn]] void Refuse(const std::string& why) { throw PlatformError(kWhat, why); }

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::string Quoted(std::string_view text) {
  // Enough of the URI to recognise it, without flooding the one line of the message.
  constexpr std::size_t kShown = 120;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

std::string PathFromFileUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  const auto bad = [&](const std::string& why) {
    Refuse("the portal gave an unusable screenshot location " + Quoted(uri) + ": " + why);
  };
  if (uri.size() < kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) {
    bad("not a file:// URI");
  }
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) {
    bad("no path");
  }
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") {
    bad("a file on another machine");
  }
  const std::string_view encoded = rest.substr(slash);
  if (encoded.find_first_of("?#") != std::string_view::npos) {
    bad("a query or fragment");
  }
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c != '%') {
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
        bad("an unescaped control character or space");
      }
      path += c;
      continue;
    }
    const int high = i + 2 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
    const int low = i + 2 < encoded.size() ? HexValue(encoded[i + 2]) : -1;
    if (high < 0 || low < 0) {
      bad("a broken percent-escape");
    }
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') {
      bad("an escaped NUL");
    }
    path += decoded;
    i += 2;
  }
  // Checked after decoding, so an escaped "%2e%2e" is caught as well as a plain "..".
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view step(path.data() + start, end - start);
    if (step == "." || step == "..") {
      bad(R"(a "." or ".." step)");
    }
    if (step.empty() && end == path.size()) {
      bad("no file name");
    }
    start = end + 1;
  }
  return path;
}

std::vector<std::uint8_t> TakeScreenshotFile(std::string_view uri) {
  const std::string path = PathFromFileUri(uri);
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);

  const posix::UniqueFd parent(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (parent.Get() < 0) {
    Refuse("cannot open the folder of the portal's screenshot " + Quoted(path) + ": " +
           ErrnoText(errno));
  }
  // O_NOFOLLOW: a link put in the file's place is refused rather than read through. O_NONBLOCK:
  // a pipe in its place cannot make the open wait.
  const posix::UniqueFd file(openat(parent.Get(), name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) {
    const int error = errno;
    Refuse("cannot open the portal's screenshot " + Quoted(path) + ": " +
           (error == ELOOP ? std::string("it is a symbolic link") : ErrnoText(error)));
  }
  struct stat opened {};
  if (fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    Refuse("the portal's screenshot " + Quoted(path) + " is not a regular file");
  }

  // Deletes the name only while it still names the file that was opened.
  const auto remove = [&]() {
    struct stat named {};
    if (fstatat(parent.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
      Refuse("the portal's screenshot " + Quoted(path) + " was replaced while it was read");
    }
    if (unlinkat(parent.Get(), name.c_str(), 0) != 0) {
      Refuse("cannot delete the portal's screenshot " + Quoted(path) + ": " + ErrnoText(errno));
    }
  };

  if (opened.st_size > kMaxFileBytes) {
    remove();
    Refuse("the portal's screenshot " + Quoted(path) + " is too large to be a screenshot");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      remove();
      Refuse("cannot read the portal's screenshot " + Quoted(path) + ": " + ErrnoText(error));
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  remove();
  return bytes;
}

}  // namespace riddled::platform::portal
