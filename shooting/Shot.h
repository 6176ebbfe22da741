// One shot at a point of the window: the bang, the hole, and the screen taken again.
#pragma once

#include "capture/ScreenCapture.h"
#include "platform/forms/Image.h"
#include "shooting/Mmc.h"

namespace riddled::shooting {

// The parts of the window a shot works on.
struct ShotScene {
  bool& Busy;
  Mmc& mmc;
  capture::ScreenCapture& capture;
  forms::Image& Image1;
};

// Shoots at (x, y), window twips. The screen is requested before the hole moves and collected
// after, so the new background records the hole at its previous place: that is how the holes
// accumulate although there is only one hole object.
void PMuz(const ShotScene& form, float x, float y);

}  // namespace riddled::shooting
