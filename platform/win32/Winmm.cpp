// Loading winmm.dll from the system folder and finding the functions the sound device calls.
#include "platform/win32/Winmm.h"

#include <windows.h>
// After windows.h, which it needs. Only its declarations are used: nothing is imported from it.
#include <mmsystem.h>

#include <type_traits>

#include "platform/PlatformError.h"
#include "platform/win32/Report.h"
#include "platform/win32/SystemFunction.h"

namespace riddled::platform::win32 {

namespace {

static_assert(std::is_same_v<Winmm::MciSendStringFunction, decltype(&mciSendStringW)>);
static_assert(std::is_same_v<Winmm::MciGetErrorStringFunction, decltype(&mciGetErrorStringW)>);
static_assert(std::is_same_v<Winmm::WaveOutGetNumDevsFunction, decltype(&waveOutGetNumDevs)>);

template <typename Function>
Function Find(HMODULE module, const char* name) {
  auto function = FindFunction<Function>(module, name);
  if (!function) {
    Fail(std::string("failed to find ") + name + " in winmm.dll", "GetProcAddress");
  }
  return function;
}

}  // namespace

void Winmm::Unloader::operator()(HINSTANCE__* module) const { FreeLibrary(module); }

Winmm::Winmm() : module_(LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
  if (!module_) {
    Fail("failed to load winmm.dll", "LoadLibraryExW");
  }
  sendString = Find<MciSendStringFunction>(module_.get(), "mciSendStringW");
  getErrorString = Find<MciGetErrorStringFunction>(module_.get(), "mciGetErrorStringW");
  waveOutDevices = Find<WaveOutGetNumDevsFunction>(module_.get(), "waveOutGetNumDevs");
}

}  // namespace riddled::platform::win32
