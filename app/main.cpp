// riddled: freezes the desktop and lets the user shoot holes in it; Escape gives it back.
#include <exception>
#include <memory>

#include "app/Form1.h"
#include "platform/NativePlatform.h"
#include "platform/Process.h"

int main() {
  riddled::platform::PrepareProcess();
  try {
    std::unique_ptr<riddled::platform::Platform> platform =
        riddled::platform::CreateNativePlatform();
    riddled::app::Form1 form(*platform);
    return form.Run();
  } catch (...) {
    // The window and everything else the program made are gone by now: the screen is the
    // user's again when they read this.
    riddled::platform::ReportFailure(std::current_exception());
    return 1;
  }
}
