// A table's case that carries its own name: GoogleTest prints it and names its test by it.
#pragma once

#include <concepts>
#include <ostream>
#include <string>

namespace riddled::test {

// A case whose first member is `const char* name`.
template <typename Case>
concept NamedCase = requires(const Case& c) {
  { c.name } -> std::convertible_to<const char*>;
};

// GoogleTest prints a case by its name ("GetParam() = MuLaw", not the case's bytes). It looks
// in the case's own namespace: a file's tables bring it there with `using test::PrintTo;`.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The last argument of INSTANTIATE_TEST_SUITE_P: each test named by its case's name, so that a
// failure reads "Files/EveryFormat.PlaysWhole/MuLaw", not a number.
inline constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace riddled::test
