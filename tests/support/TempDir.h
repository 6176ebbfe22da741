// A private temporary directory that is removed with everything in it when the test is done.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace riddled::test {

class TempDir {
 public:
  // The name's prefix helps to tell whose directory a leftover is.
  explicit TempDir(std::string_view prefix = "riddled-e2e");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // The names in it, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace riddled::test
