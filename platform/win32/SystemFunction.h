// Finding a system function at run time, for one that older versions of Windows lack.
#pragma once

#include <windows.h>

namespace riddled::platform::win32 {

// The function `name` in `module` as the type `F`, or nullptr when the module has none by that
// name.
template <class F>
F FindFunction(HMODULE module, const char* name) {
  // Through a pointer to a function of no arguments, the type that every other converts to.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace riddled::platform::win32
