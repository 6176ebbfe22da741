// Saying things to the user from a program linked without a console.
#include "platform/win32/Report.h"

#include <windows.h>

#include "platform/PlatformError.h"
#include "platform/win32/Utf16.h"

namespace riddled::platform::win32 {

namespace {

// Standard error when the program has been given one: a console, a pipe or a file.
HANDLE StandardError() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void WriteTo(HANDLE handle, const std::string& line) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16 correctly whatever its code page.
    const std::wstring wide = WideFromUtf8(line);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

void Warn(std::string_view message) {
  const std::string line = "riddled: " + std::string(message) + "\n";
  OutputDebugStringW(WideFromUtf8(line).c_str());
  if (HANDLE error = StandardError()) {
    WriteTo(error, line);
  }
}

void SayFailure(std::string_view message) {
  if (StandardError()) {
    Warn(message);
    return;
  }
  const std::wstring line = WideFromUtf8("riddled: " + std::string(message) + "\n");
  OutputDebugStringW(line.c_str());
  MessageBoxW(nullptr, line.c_str(), L"riddled",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

std::string LastErrorText(std::string_view call) {
  const DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) {
    return std::string(call) + " failed without saying why";
  }
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide(text ? text : L"", length);
  LocalFree(text);
  // The system's texts end in a full stop and a line break; ours follow a colon.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                           wide.back() == L' ')) {
    wide.pop_back();
  }
  return wide.empty() ? "error " + std::to_string(code) : Utf8FromWide(wide);
}

void Fail(const std::string& what, std::string_view call) {
  throw PlatformError(what, LastErrorText(call));
}

}  // namespace riddled::platform::win32
