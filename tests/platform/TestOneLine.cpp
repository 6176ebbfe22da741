// The user's line stays one line whatever text from outside goes into it.
#include <gtest/gtest.h>

#include <string>

#include "platform/OneLine.h"

namespace riddled::platform {
namespace {

TEST(OneLine, ShowsControlCharactersEscapedAndLeavesTheRestAsItIs) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"a folder name with a line break", "/home/a\nb/Boom.wav", "/home/a\\nb/Boom.wav"},
      {"tab and carriage return", "a\tb\rc", "a\\tb\\rc"},
      // A terminal would act on it: here a colour change.
      {"an escape sequence", "\x1b[31mred", "\\x1b[31mred"},
      {"other C0 controls and DEL", std::string("\0\x07\x7f", 3), R"(\x00\x07\x7f)"},
      // U+009B, the one-byte CSI of some terminals, in UTF-8.
      {"a C1 control",
       "a\xc2\x9b"
       "b",
       "a\\u009bb"},
      {"letters of any script", "Программист: ü é", "Программист: ü é"},
      {"backslashes and quotes", R"(C:\Users\"me")", R"(C:\Users\"me")"},
      // Not UTF-8 at all: passed on, since only the terminal knows what it means.
      {"bytes that are no UTF-8", "\xff\xfe", "\xff\xfe"},
  };
  for (const auto& c : cases) {
    OneLine line;
    line << c.text;
    EXPECT_EQ(line.Text(), c.shown) << c.name;
    EXPECT_EQ(line.Text().find('\n'), std::string_view::npos) << c.name;
  }
}

TEST(OneLine, JoinsItsPiecesAndCutsOffWhatDoesNotFit) {
  OneLine line;
  line << "failed to open "
       << "/x\n"
       << ": no";
  EXPECT_EQ(line.Text(), "failed to open /x\\n: no");

  OneLine longest;
  longest << std::string(10000, 'a') << "never seen";
  EXPECT_LT(longest.Text().size(), 5000u);
  EXPECT_TRUE(longest.Text().ends_with("a...")) << longest.Text().substr(4000);
  // An escape is never cut in half.
  OneLine escapes;
  escapes << std::string(3000, '\n');
  EXPECT_TRUE(escapes.Text().ends_with("\\n..."))
      << escapes.Text().substr(escapes.Text().size() - 8);
}

}  // namespace
}  // namespace riddled::platform
