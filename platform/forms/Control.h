// What every windowless object of a form has: a box in twips, visibility and a press handler.
#pragma once

#include <functional>

#include "platform/Event.h"

namespace riddled::forms {

class Control {
 public:
  // Button, the state of Shift, Ctrl and Alt, and the press in twips relative to this object.
  using MouseDownHandler = std::function<void(platform::MouseButton Button,
                                              platform::Modifiers Shift, float X, float Y)>;

  virtual ~Control() = default;

  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;
  bool Visible = true;
  MouseDownHandler MouseDown;

  bool Contains(float x, float y) const {
    return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
  }
};

}  // namespace riddled::forms
