// The module's sound device as the program sees it: nothing thrown inside gets out.
#include "platform/sdl/ContainedSoundDevice.h"

#include <exception>

#include "platform/FailureLine.h"
#include "platform/OneLine.h"
#include "platform/sdl/SdlSoundDevice.h"

namespace riddled::platform::sdl {

ContainedSoundDevice::ContainedSoundDevice(Warning warn) : warn_(std::move(warn)) {}

ContainedSoundDevice::~ContainedSoundDevice() = default;

std::unique_ptr<Sound> ContainedSoundDevice::Load(const std::filesystem::path& file) {
  try {
    return Device().Load(file);
  } catch (...) {
    WarnOfCurrentFailure();
    return nullptr;
  }
}

void ContainedSoundDevice::Play(const Sound& sound) {
  try {
    Device().Play(sound);
  } catch (...) {
    WarnOfCurrentFailure();
  }
}

void ContainedSoundDevice::Stop() {
  try {
    // Nothing to silence before the device exists.
    if (device_) {
      device_->Stop();
    }
  } catch (...) {
    WarnOfCurrentFailure();
  }
}

SdlSoundDevice& ContainedSoundDevice::Device() {
  if (!device_) {
    device_ = std::make_unique<SdlSoundDevice>(warn_);
  }
  return *device_;
}

void ContainedSoundDevice::WarnOfCurrentFailure() noexcept {
  // Built without allocating, as the failure may be memory running out.
  OneLine line;
  DescribeFailure(std::current_exception(), line);
  line << "; carrying on without sound";
  try {
    warn_(line.Text());
  } catch (...) {
    // Nobody to tell: the shots go on, silent.
  }
}

}  // namespace riddled::platform::sdl
