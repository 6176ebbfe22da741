// The process on Windows: no crash dialogs, and its end with one line in a message box.
#include <windows.h>

#include <atomic>
#include <exception>
#include <string_view>

#include "platform/FailureLine.h"
#include "platform/OneLine.h"
#include "platform/Process.h"
#include "platform/win32/Report.h"

namespace riddled::platform {

namespace {

// The line for the user, and, should even that need memory there is no more of, a fixed one.
void Say(std::string_view text) {
  try {
    win32::SayFailure(text);
  } catch (...) {
    MessageBoxW(nullptr, L"riddled: out of memory", L"riddled",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
  }
}

// Out of the way of the message box, without waiting for the threads that own them: the
// program's windows cover the screen, and the box must not be hidden under them.
BOOL CALLBACK HideWindowOfThisProcess(HWND window, LPARAM /*unused*/) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) {
    ShowWindowAsync(window, SW_HIDE);
  }
  return TRUE;
}

[[noreturn]] void OnUncaughtFailure() {
  OneLine line;
  DescribeUncaughtFailure(line);
  StopWithLine(line.Text());
}

}  // namespace

void PrepareProcess() {
  // A failure is the program's to report, in its own box: never the system's dialog about a
  // program that stopped working or a drive that is not ready.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  std::set_terminate(&OnUncaughtFailure);
}

void ReportFailure(const std::exception_ptr& failure) {
  OneLine line;
  DescribeFailure(failure, line);
  Say(line.Text());
}

void StopWithLine(std::string_view message) {
  static std::atomic_flag said;
  if (said.test_and_set()) {
    for (;;) {
      Sleep(INFINITE);
    }
  }
  EnumWindows(&HideWindowOfThisProcess, 0);
  OneLine line;
  line << message;
  Say(line.Text());
  // At once: the program's other threads are left where they are, none of its clean-up runs.
  TerminateProcess(GetCurrentProcess(), 1);
  for (;;) {
    Sleep(INFINITE);
  }
}

}  // namespace riddled::platform
