// Key and button presses translated from the X server's keysyms, buttons and modifier state.
#include "platform/x11/X11Events.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace riddled::platform::x11 {

namespace {

int KeyCodeOf(KeySym key) {
  if (key == XK_Escape) return kKeyEscape;
  if (key >= XK_a && key <= XK_z) return 'A' + static_cast<int>(key - XK_a);
  if (key >= XK_A && key <= XK_Z) return 'A' + static_cast<int>(key - XK_A);
  if (key >= XK_0 && key <= XK_9) return '0' + static_cast<int>(key - XK_0);
  if (key == XK_space) return ' ';
  if (key == XK_Return) return '\r';
  // Keys the program never looks at all arrive as one code that matches none.
  return 0;
}

Modifiers ModifiersOf(unsigned state) {
  return {.shift = (state & ShiftMask) != 0,
          .ctrl = (state & ControlMask) != 0,
          .alt = (state & Mod1Mask) != 0};
}

}  // namespace

std::optional<Event> TranslateInput(XEvent& native) {
  Event event;
  if (native.type == KeyPress) {
    event.kind = Event::Kind::KeyDown;
    // The key's unshifted symbol: Shift+Escape is Escape with Shift held.
    event.keyCode = KeyCodeOf(XLookupKeysym(&native.xkey, 0));
    event.modifiers = ModifiersOf(native.xkey.state);
    return event;
  }
  if (native.type == ButtonPress) {
    const unsigned button = native.xbutton.button;
    if (button >= 4 && button <= 7) {
      return std::nullopt;
    }
    event.kind = Event::Kind::MouseDown;
    event.button = button == Button1   ? MouseButton::Left
                   : button == Button3 ? MouseButton::Right
                   : button == Button2 ? MouseButton::Middle
                                       : MouseButton::Other;
    event.modifiers = ModifiersOf(native.xbutton.state);
    event.x = native.xbutton.x;
    event.y = native.xbutton.y;
    return event;
  }
  return std::nullopt;
}

}  // namespace riddled::platform::x11
