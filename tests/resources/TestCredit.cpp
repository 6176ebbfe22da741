// Tests the credit line's exact UTF-8 bytes.
#include <gtest/gtest.h>

#include <string_view>

#include "resources/Credit.h"

namespace riddled::resources {
namespace {

// Spelt out in bytes so that a compiler reading the source in another character set, or an
// editor that re-encodes the file, cannot make the test agree with a broken credit.
TEST(CreditText, IsTheProgrammerLineInUtf8) {
  constexpr std::string_view kExpected =
      "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB8\xD1\x81\xD1\x82"
      ": "
      "\xD0\xB0\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD1\x8B"
      " riddled";
  EXPECT_EQ(CreditText(), kExpected);
}

}  // namespace
}  // namespace riddled::resources
