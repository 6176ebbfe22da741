// UTF-8, the program's own text, to and from UTF-16, the text of every W function.
#pragma once

#include <string>
#include <string_view>

namespace riddled::platform::win32 {

// Malformed input never fails: each bad sequence becomes U+FFFD, so a message about a strange
// file name still gets said.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace riddled::platform::win32
