// The system's multimedia library, loaded from the system folder only when sound is wanted.
#pragma once

#include <memory>

struct HINSTANCE__;
struct HWND__;

namespace riddled::platform::win32 {

// winmm.dll is not one of the DLLs Windows always takes from its own folder (the known DLLs),
// so a program that imported it would look for it beside itself first, and run whatever
// winmm.dll lay there (in a Downloads folder, say). Loaded here from the system folder alone.
class Winmm {
 public:
  // mciSendStringW, mciGetErrorStringW and waveOutGetNumDevs, as mmsystem.h declares them.
  using MciSendStringFunction = unsigned long(__stdcall*)(const wchar_t*, wchar_t*, unsigned,
                                                          HWND__*);
  using MciGetErrorStringFunction = int(__stdcall*)(unsigned long, wchar_t*, unsigned);
  using WaveOutGetNumDevsFunction = unsigned(__stdcall*)();

  // Throws PlatformError when the library or one of its functions is not there.
  Winmm();

  MciSendStringFunction sendString = nullptr;
  MciGetErrorStringFunction getErrorString = nullptr;
  WaveOutGetNumDevsFunction waveOutDevices = nullptr;

 private:
  struct Unloader {
    void operator()(HINSTANCE__* module) const;
  };
  std::unique_ptr<HINSTANCE__, Unloader> module_;
};

}  // namespace riddled::platform::win32
