// The keyboard's keys in the program's terms, through the keymap the compositor sends (xkbcommon).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Event.h"
#include "platform/wayland/WaylandHandles.h"

namespace riddled::platform::wayland {

class Keyboard {
 public:
  Keyboard();

  // Takes the keymap a compositor sends (XKB text in `fd`, `size` bytes with its final zero),
  // in place of the one before: a new keyboard, such as a virtual one, comes with its own.
  // A keymap that cannot be read leaves the one before in place. Closes `fd`.
  void TakeKeymap(std::uint32_t format, int fd, std::uint32_t size);
  // The same from the text itself. Returns whether it was taken.
  bool TakeKeymapText(std::string_view text);

  void SetModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                    std::uint32_t group);

  // The KeyDown for a press of the key with this evdev code. Before any keymap has come, the
  // keys are read as the evdev codes name them, so that Escape still ends the program.
  Event KeyDown(std::uint32_t key) const;
  Modifiers Held() const;

 private:
  WaylandHandle<xkb_context> context_;
  WaylandHandle<xkb_keymap> keymap_;
  WaylandHandle<xkb_state> state_;
};

}  // namespace riddled::platform::wayland
