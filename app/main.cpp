// riddled: freezes the desktop and lets the user shoot holes in it; Escape gives it back.
#include <cstdio>

#include "app/Form1.h"
#include "platform/NativePlatform.h"
#include "platform/PlatformError.h"

int main() {
  try {
    std::unique_ptr<riddled::platform::Platform> platform =
        riddled::platform::CreateNativePlatform();
    riddled::app::Form1 form(*platform);
    return form.Run();
  } catch (const riddled::platform::PlatformError& error) {
    std::fprintf(stderr, "riddled: %s\n", error.what());
    return 1;
  }
}
