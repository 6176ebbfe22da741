// The failure of a platform operation, as "what" (the operation) and "why" (the reason).
#pragma once

#include <stdexcept>
#include <string>

namespace riddled::platform {

class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string what, std::string why)
      : std::runtime_error(what + ": " + why), what_(std::move(what)), why_(std::move(why)) {}
  const std::string& What() const { return what_; }
  const std::string& Why() const { return why_; }

 private:
  std::string what_;
  std::string why_;
};

}  // namespace riddled::platform
