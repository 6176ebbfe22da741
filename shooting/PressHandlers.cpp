// The presses that shoot.
#include "shooting/PressHandlers.h"

namespace riddled::shooting {

namespace {

// A press relative to an object, made relative to the window: Left is read first, then Top.
platform::Control::MouseDownHandler FromObject(const platform::Control& object,
                                               std::function<void(float, float)> PMuz) {
  return [&object, PMuz = std::move(PMuz)](platform::MouseButton, platform::Modifiers, float X,
                                           float Y) {
    const float left = object.Left;
    const float top = object.Top;
    PMuz(left + X, top + Y);
  };
}

}  // namespace

void ConnectPressHandlers(platform::Image& Picture1, platform::Image& Image1,
                          platform::Label& Label1,
                          const std::function<void(float x, float y)>& PMuz) {
  // The background stands at the window's origin: its coordinates are the window's.
  Picture1.MouseDown = [PMuz](platform::MouseButton, platform::Modifiers, float X, float Y) {
    PMuz(X, Y);
  };
  Image1.MouseDown = FromObject(Image1, PMuz);
  Label1.MouseDown = FromObject(Label1, PMuz);
}

}  // namespace riddled::shooting
