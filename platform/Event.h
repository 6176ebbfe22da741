// The events a back end delivers, already translated out of the window system's own terms.
#pragma once

namespace riddled::platform {

// Virtual-key codes as the forms layer reports them to KeyDown.
inline constexpr int kKeyEscape = 27;

enum class MouseButton { Left, Right, Middle, Other };

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

struct Event {
  enum class Kind {
    KeyDown,    // keyCode, modifiers
    MouseDown,  // button, modifiers, x, y (logical pixels from the window's top-left)
    Exposed,    // the window system lost the window's pixels and needs a repaint
    Closed,     // the window system asks the window to close (a window manager's close)
  };
  Kind kind = Kind::Exposed;
  int keyCode = 0;
  MouseButton button = MouseButton::Left;
  Modifiers modifiers;
  int x = 0;
  int y = 0;
};

// Events as a back end translates them and as a test scripts them. (Named for their kinds:
// Xlib takes KeyPress as a macro.)
inline Event KeyDownEvent(int keyCode, Modifiers modifiers = {}) {
  Event event;
  event.kind = Event::Kind::KeyDown;
  event.keyCode = keyCode;
  event.modifiers = modifiers;
  return event;
}

inline Event MouseDownEvent(int x, int y, MouseButton button = MouseButton::Left,
                            Modifiers modifiers = {}) {
  Event event;
  event.kind = Event::Kind::MouseDown;
  event.button = button;
  event.modifiers = modifiers;
  event.x = x;
  event.y = y;
  return event;
}

inline Event ExposedEvent() {
  Event event;
  event.kind = Event::Kind::Exposed;
  return event;
}

inline Event ClosedEvent() {
  Event event;
  event.kind = Event::Kind::Closed;
  return event;
}

}  // namespace riddled::platform
