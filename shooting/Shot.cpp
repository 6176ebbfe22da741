// One shot at a point of the window.
#include "shooting/Shot.h"

namespace riddled::shooting {

void PMuz(const ShotScene& form, float x, float y) {
  // Presses that arrive during this shot's event pass come back here and are dropped.
  if (form.Busy) {
    return;
  }
  form.Busy = true;
  form.mmc.Restart();
  form.capture.RequestCapture();
  // The hole's centre lands 10 twips above the point hit, less than a pixel.
  form.Image1.Top = y - 250.0f;
  form.Image1.Left = x - 240.0f;
  form.capture.CollectCapture(capture::CF_BITMAP);
  form.Busy = false;
}

}  // namespace riddled::shooting
