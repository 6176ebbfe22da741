// Rendering of a text object's letters, kept until its text or width changes.
#include "platform/forms/Label.h"

#include "platform/Platform.h"
#include "platform/PlatformError.h"
#include "platform/Twips.h"
#include "platform/Window.h"

namespace riddled::forms {

const platform::Picture* Label::Rendered(platform::Window& window, platform::Platform& platform) {
  const float scale = window.Scale();
  const int wrapWidth = platform::PixelsFromTwips(Width, scale);
  if (renderedCaption_ != Caption || renderedWidth_ != wrapWidth || renderedScale_ != scale) {
    renderedCaption_ = Caption;
    renderedWidth_ = wrapWidth;
    renderedScale_ = scale;
    failed_ = false;
    rendered_.reset();
  }
  if (!rendered_ && !failed_) {
    try {
      rendered_ = window.RenderText(Caption, Style, wrapWidth);
    } catch (const platform::PlatformError& error) {
      failed_ = true;
      platform.Warn(platform::Concern::Text, error.what());
    }
  }
  return rendered_.get();
}

}  // namespace riddled::forms
