// Keys through xkbcommon.
#include "platform/wayland/Keyboard.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <string>

#include "platform/posix/UniqueFd.h"

namespace riddled::platform::wayland {

namespace {

// Windows-style codes, as the forms layer reports them.
int KeyCodeOf(xkb_keysym_t sym) {
  if (sym == XKB_KEY_Escape) return kKeyEscape;
  // Both cases give the capital's code, so q and Q both yield 'Q' and neither Shift nor Caps Lock
  // changes a letter's code.
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return 'A' + static_cast<int>(sym - XKB_KEY_a);
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return 'A' + static_cast<int>(sym - XKB_KEY_A);
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return '0' + static_cast<int>(sym - XKB_KEY_0);
  if (sym == XKB_KEY_space) return ' ';
  if (sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter) return '\r';
  // Keys the program never looks at all arrive as one code that matches none.
  return 0;
}

}  // namespace

Keyboard::Keyboard() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

void Keyboard::TakeKeymap(std::uint32_t format, int fd, std::uint32_t size) {
  // Taken over before any check, so that each early return closes the descriptor too.
  const posix::UniqueFd owned(fd);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
    return;
  }
  // Private: from seat version 7 on, the compositor may hand a read-only file.
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, owned.Get(), 0);
  if (mapped == MAP_FAILED) {
    return;
  }
  // The length stops at the first zero or at `size`, so text without a final zero is not read past
  // the mapping. The copy must be made before munmap.
  const std::string text(static_cast<const char*>(mapped),
                         strnlen(static_cast<const char*>(mapped), size));
  munmap(mapped, size);
  TakeKeymapText(text);
}

bool Keyboard::TakeKeymapText(std::string_view text) {
  if (!context_) {
    return false;
  }
  // A string_view need not end in a zero, which the C call below requires.
  const std::string copy(text);
  WaylandHandle<xkb_keymap> keymap(xkb_keymap_new_from_string(
      context_.get(), copy.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) {
    return false;
  }
  // The keymap and its state are both built before either member is replaced, so a failure keeps
  // the old pair working together. The new state starts with no modifiers held until SetModifiers
  // is next called.
  WaylandHandle<xkb_state> state(xkb_state_new(keymap.get()));
  if (!state) {
    return false;
  }
  keymap_ = std::move(keymap);
  state_ = std::move(state);
  return true;
}

void Keyboard::SetModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                            std::uint32_t group) {
  if (state_) {
    // The arguments are the three modifier masks, then the depressed, latched and locked layouts.
    // The compositor sends one effective group, which goes in as the locked layout with the others
    // at 0.
    xkb_state_update_mask(state_.get(), depressed, latched, locked, 0, 0, group);
  }
}

// The symbol comes from the state, so the layout and modifiers last given to SetModifiers decide
// it. A key that yields no symbol, or several at once, gets code 0. Without a state only Escape is
// recognised, and no modifier is reported.
Event Keyboard::KeyDown(std::uint32_t key) const {
  Event event;
  event.kind = Event::Kind::KeyDown;
  event.modifiers = Held();
  if (!state_) {
    event.keyCode = key == KEY_ESC ? kKeyEscape : 0;
    return event;
  }
  // xkb counts keys from 8, as X does.
  event.keyCode = KeyCodeOf(xkb_state_key_get_one_sym(state_.get(), key + 8));
  return event;
}

Modifiers Keyboard::Held() const {
  if (!state_) {
    return {};
  }
  const auto active = [&](const char* name) {
    // The call returns 1 for active, 0 for inactive and -1 for a name the keymap lacks. Comparing
    // with zero makes a missing modifier count as not held, where a plain conversion to bool would
    // report it as held.
    return xkb_state_mod_name_is_active(state_.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  return {.shift = active(XKB_MOD_NAME_SHIFT),
          .ctrl = active(XKB_MOD_NAME_CTRL),
          .alt = active(XKB_MOD_NAME_ALT)};
}

}  // namespace riddled::platform::wayland
