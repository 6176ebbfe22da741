// A table's case that carries its own name: GoogleTest prints it and names its test by it.
#pragma once

#include <concepts>
#include <ostream>
#include <string>

namespace riddled::test {

// The first member of a table's case (`struct ScaleCase : test::NamedCase { ... }`), so that a
// failure reads "Files/EveryFormat.PlaysWhole/MuLaw" and "GetParam() = MuLaw", not a number and
// the case's bytes.
struct NamedCase {
  const char* name = "";

  template <typename Case>
  requires std::derived_from<Case, NamedCase>
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

// The last argument of INSTANTIATE_TEST_SUITE_P: each test named by its case's name.
inline constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace riddled::test
