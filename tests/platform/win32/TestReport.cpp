// Why a system call failed, as the one line of a failure says it: never the text of "no error".
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/Report.h"

namespace riddled::platform::win32 {
namespace {

TEST(Report, SaysWhyACallFailedAndWhichCallWhenTheSystemGivesNoReason) {
  const struct {
    const char* name;
    DWORD error;
    const char* said;  // nullptr: the system's own text, in whatever words this system has
  } cases[] = {
      // Some calls fail and leave the error at 0, whose text would be "The operation completed
      // successfully" (Wine's CreateWindowExW with no display does).
      {"no error set", ERROR_SUCCESS, "CreateWindowExW failed without saying why"},
      {"a known error", ERROR_FILE_NOT_FOUND, nullptr},
      {"an error with no text", 0x20001234, "error 536875572"},
  };
  for (const auto& c : cases) {
    SetLastError(c.error);
    const std::string text = LastErrorText("CreateWindowExW");
    ASSERT_FALSE(text.empty()) << c.name;
    if (c.said) {
      EXPECT_EQ(text, c.said) << c.name;
    } else {
      EXPECT_EQ(text.find("error "), std::string::npos) << c.name << ": " << text;
      EXPECT_EQ(text.find("CreateWindowExW"), std::string::npos) << c.name << ": " << text;
    }
    // It follows a colon in the line, so it has no full stop or line break of its own.
    EXPECT_NE(text.back(), '.') << c.name << ": " << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace riddled::platform::win32
