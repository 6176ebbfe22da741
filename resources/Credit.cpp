// The text of the credit line.
#include "resources/Credit.h"

namespace riddled::resources {

std::string_view CreditText() {
  // The source file is UTF-8 and so is the compiler's narrow execution character set, so the
  // literal's bytes are the UTF-8 text itself; a test pins the exact bytes.
  return "Программист: авторы riddled";
}

}  // namespace riddled::resources
