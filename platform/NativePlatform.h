// The back end this build was made with: the real window system, screen and sound device.
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace riddled::platform {

std::unique_ptr<Platform> CreateNativePlatform();

}  // namespace riddled::platform
