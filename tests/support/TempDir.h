// A private temporary directory that is removed with everything in it when the test is done.
#pragma once

#include <filesystem>
#include <string_view>

namespace riddled::e2e {

class TempDir {
 public:
  // The name's prefix helps to tell whose directory a leftover is.
  explicit TempDir(std::string_view prefix = "riddled-e2e");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace riddled::e2e
