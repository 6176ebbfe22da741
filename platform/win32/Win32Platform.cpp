// The native back end on Windows: Win32 for the window, events and screen, GDI for drawing, MCI
// for sound.
#include <windows.h>
// The system's macro would rename the platform's own CreateWindow.
#undef CreateWindow

#include <vector>

#include "platform/NativePlatform.h"
#include "platform/PlatformError.h"
#include "platform/win32/MciSoundDevice.h"
#include "platform/win32/Report.h"
#include "platform/win32/SystemFunction.h"
#include "platform/win32/Win32Window.h"

namespace riddled::platform {

namespace {

class Win32Platform : public Platform {
 public:
  std::unique_ptr<Window> CreateWindow(const WindowSettings& settings) override {
    // A failure here reaches main, which says it in a message box where there is no console.
    TakeTheSession();
    return std::make_unique<win32::Win32Window>(
        settings, [this] { sound_.Release(); },
        [this](std::string_view line) { Warn(Concern::Input, line); });
  }

  SoundDevice& Sound() override { return sound_; }

  std::filesystem::path ProgramDirectory() override {
    // The buffer grows until the whole name fits: a deep directory can pass MAX_PATH.
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
      if (length == 0) {
        // Never the current directory: a sound lying there is not ours.
        throw PlatformError("failed to find the program's own folder",
                            win32::LastErrorText("GetModuleFileNameW"));
      }
      if (length < name.size()) {
        return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
      }
      name.resize(name.size() * 2);
    }
  }

 protected:
  void Say(std::string_view line) override { win32::Warn(line); }

 private:
  // One copy at a time in a session: a second one would freeze over the first. The mutex is
  // named in the session's own namespace, so other users' sessions each have theirs, and the
  // system releases it however the program ends.
  void TakeTheSession() {
    session_.reset(CreateMutexW(nullptr, FALSE, L"Local\\riddled"));
    if (!session_) {
      win32::Fail("failed to cover the screen", "CreateMutexW");
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      throw PlatformError("failed to cover the screen",
                          "riddled is already running in this session");
    }
  }

  struct HandleCloser {
    void operator()(void* handle) const { CloseHandle(handle); }
  };
  std::unique_ptr<void, HandleCloser> session_;
  win32::MciSoundDevice sound_{[this](std::string_view line) { Warn(Concern::Sound, line); }};
};

}  // namespace

std::unique_ptr<Platform> CreateNativePlatform() {
  // First, before anything loads a DLL: from now on a DLL loaded by name (by the system on the
  // program's behalf too) comes from the system folder, never from the program's own folder or
  // the current one, where a stray DLL of the same name may lie. Looked up at run time, as
  // Windows 7 has it only with an update.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (auto function = win32::FindFunction<SetDefaultDllDirectoriesFunction>(
            kernel, "SetDefaultDllDirectories")) {
      function(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
  }
  return std::make_unique<Win32Platform>();
}

}  // namespace riddled::platform
