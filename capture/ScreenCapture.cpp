// Taking a picture of the screen into the background.
#include "capture/ScreenCapture.h"

#include "platform/PlatformError.h"
#include "platform/forms/Form.h"
#include "platform/forms/Image.h"

namespace riddled::capture {

void ScreenCapture::RequestCapture() {
  platform::Window& window = form_.GetWindow();
  if (!form_.Visible()) {
    pending_ = window.CaptureScreen();
    return;
  }
  try {
    pending_ = window.Compose(form_.CurrentFrame());
  } catch (const platform::PlatformError& error) {
    // The background stays as it was: this shot's hole is then the only one that moves.
    form_.GetPlatform().Warn(platform::Concern::Capture, error.what());
  }
}

void ScreenCapture::CollectCapture(std::optional<int> /*format*/) {
  form_.DoEvents();
  if (pending_) {
    background_.SetPicture(std::move(pending_));
  }
}

}  // namespace riddled::capture
