// The credit line the program shows over the frozen screen.
#pragma once

#include <string_view>

namespace riddled::resources {

// The credit, in UTF-8. It names the program's authors as a group rather than any one person.
std::string_view CreditText();

}  // namespace riddled::resources
