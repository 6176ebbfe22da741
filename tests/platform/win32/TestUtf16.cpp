// UTF-8 to UTF-16 and back, for captions, file names and messages.
#include <gtest/gtest.h>

#include "platform/win32/Utf16.h"

namespace riddled::platform::win32 {
namespace {

struct Pair {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};

TEST(Utf16, ConvertsBothWaysWithoutLosingACharacter) {
  const Pair pairs[] = {
      {"empty", "", L""},
      {"ascii", "Form1", L"Form1"},
      {"cyrillic",
       "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB8\xD1\x81\xD1\x82",
       L"\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0438\u0441\u0442"},
      // Outside the basic plane: two UTF-16 units for one character.
      {"surrogate pair",
       "a\xF0\x9F\x94\xAB"
       "b",
       L"a\xD83D\xDD2B"
       L"b"},
      // An embedded NUL is part of the text, not its end.
      {"embedded nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(WideFromUtf8(pair.utf8), pair.utf16) << pair.name;
    EXPECT_EQ(Utf8FromWide(pair.utf16), pair.utf8) << pair.name;
  }
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(WideFromUtf8("a\xFF"
                         "b"),
            L"a\uFFFD"
            L"b");
  // A lone surrogate has no UTF-8 form.
  EXPECT_EQ(Utf8FromWide(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace riddled::platform::win32
