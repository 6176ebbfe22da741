// The presses that shoot.
#include "shooting/PressHandlers.h"

namespace riddled::shooting {

namespace {

// A press relative to an object, made relative to the window: Left is read first, then Top.
forms::Control::MouseDownHandler FromObject(const forms::Control& object,
                                            std::function<void(float, float)> PMuz) {
  return [&object, PMuz = std::move(PMuz)](platform::MouseButton, platform::Modifiers, float X,
                                           float Y) {
    const float left = object.Left;
    const float top = object.Top;
    PMuz(left + X, top + Y);
  };
}

}  // namespace

void ConnectPressHandlers(forms::Image& Picture1, forms::Image& Image1, forms::Label& Label1,
                          const std::function<void(float x, float y)>& PMuz) {
  // The background stands at the window's origin: its coordinates are the window's.
  Picture1.MouseDown = [PMuz](platform::MouseButton, platform::Modifiers, float X, float Y) {
    PMuz(X, Y);
  };
  Image1.MouseDown = FromObject(Image1, PMuz);
  Label1.MouseDown = FromObject(Label1, PMuz);
}

}  // namespace riddled::shooting
