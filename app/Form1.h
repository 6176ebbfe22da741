// The program's one window: the frozen screen, the hole, the credit line and the sound control.
#pragma once

#include "capture/ScreenCapture.h"
#include "platform/forms/Form.h"
#include "platform/forms/Image.h"
#include "platform/forms/Label.h"
#include "shooting/Mmc.h"

namespace riddled::app {

class Form1 : public forms::Form {
 public:
  // Creates the window hidden, with its stored settings and objects. Throws PlatformError when
  // there is no display.
  explicit Form1(platform::Platform& platform);

  // From the bottom up: the screen picture, the hole, the credit line; mmc is never drawn.
  forms::Image Picture1;
  forms::Image Image1;
  forms::Label Label1;
  shooting::Mmc mmc;

  // True exactly while a shot runs.
  bool Busy = false;

  void PMuz(float x, float y);

 protected:
  void Load() override;
  void Activate() override;
  void KeyDown(int KeyCode, platform::Modifiers Shift) override;

 private:
  capture::ScreenCapture capture_;
};

}  // namespace riddled::app
