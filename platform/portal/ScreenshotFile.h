// Taking the portal's screenshot file: checking its URI, reading it and deleting it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace riddled::platform::portal {

// The local path a file:// URI names, percent-escapes decoded. Only an absolute path on this
// machine (no host, or "localhost") with no "." or ".." steps, query or fragment is accepted.
// Throws PlatformError otherwise.
std::string PathFromFileUri(std::string_view uri);

// Reads the regular file the URI names, then deletes exactly that file: a picture of the
// user's screen is not left on disk. A symbolic link, a directory, a device or a pipe is
// refused and left alone. Throws PlatformError.
std::vector<std::uint8_t> TakeScreenshotFile(std::string_view uri);

}  // namespace riddled::platform::portal
