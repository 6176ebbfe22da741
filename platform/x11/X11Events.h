// The X server's input events in the program's own terms: Windows-style key codes, buttons,
// modifiers.
#pragma once

#include <optional>

#include "platform/Event.h"

union _XEvent;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for an XEvent

namespace riddled::platform::x11 {

// A key press or a button press; empty for any other event, and for the wheel, whose turns the
// server reports as presses of buttons 4 to 7.
std::optional<Event> TranslateInput(_XEvent& native);

}  // namespace riddled::platform::x11
