// Keys through the compositor's keymap: Escape whatever the modifiers, a keymap replaced by the
// next one, and keys before any keymap or with one that cannot be read.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

#include "platform/wayland/Keyboard.h"

namespace riddled::platform::wayland {
namespace {

// A keymap's text as a compositor sends it: the system's us layout.
std::string UsKeymapText() {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
      &xkb_keymap_unref);
  if (!keymap) return "";
  std::unique_ptr<char, decltype(&free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &free);
  return text.get();
}

// The modifier masks of the us keymap: Shift, Control, Mod1 (Alt).
constexpr std::uint32_t kShift = 1u << 0;
constexpr std::uint32_t kControl = 1u << 2;
constexpr std::uint32_t kAlt = 1u << 3;

TEST(Keyboard, ReadsEscapeWithAnyModifierHeld) {
  Keyboard keyboard;
  const std::string us = UsKeymapText();
  if (us.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
  ASSERT_TRUE(keyboard.TakeKeymapText(us));
  const struct {
    const char* name;
    std::uint32_t held;
    Modifiers expected;
  } cases[] = {
      {"alone", 0, {}},
      {"with Shift", kShift, {.shift = true}},
      {"with Ctrl", kControl, {.ctrl = true}},
      {"with Alt", kAlt, {.alt = true}},
      {"with all three", kShift | kControl | kAlt, {.shift = true, .ctrl = true, .alt = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.SetModifiers(c.held, 0, 0, 0);
    const Event key = keyboard.KeyDown(KEY_ESC);
    EXPECT_EQ(key.kind, Event::Kind::KeyDown);
    EXPECT_EQ(key.keyCode, kKeyEscape);
    EXPECT_EQ(key.modifiers.shift, c.expected.shift);
    EXPECT_EQ(key.modifiers.ctrl, c.expected.ctrl);
    EXPECT_EQ(key.modifiers.alt, c.expected.alt);
  }
  keyboard.SetModifiers(0, 0, 0, 0);
  EXPECT_EQ(keyboard.KeyDown(KEY_Q).keyCode, 'Q');
}

TEST(Keyboard, FollowsEachNewKeymapAndKeepsTheLastGoodOne) {
  const std::string us = UsKeymapText();
  if (us.empty()) GTEST_SKIP() << "no XKB data (xkb-data)";
  Keyboard keyboard;
  // Before any keymap the evdev code still names Escape, and nothing else counts.
  EXPECT_EQ(keyboard.KeyDown(KEY_ESC).keyCode, kKeyEscape);
  EXPECT_EQ(keyboard.KeyDown(KEY_Q).keyCode, 0);
  // A keymap of the keyboard's own: here Escape's key types "q", as a virtual keyboard's keymap
  // may put any symbol on any key.
  std::string remapped = us;
  const auto at = remapped.find("key <ESC>");
  ASSERT_NE(at, std::string::npos);
  const auto end = remapped.find('}', at);
  remapped.replace(at, end - at + 1, "key <ESC> { [ q, Q ] }");
  ASSERT_TRUE(keyboard.TakeKeymapText(remapped));
  EXPECT_EQ(keyboard.KeyDown(KEY_ESC).keyCode, 'Q');
  // One that cannot be read leaves it in place.
  EXPECT_FALSE(keyboard.TakeKeymapText("xkb_keymap { not a keymap"));
  EXPECT_EQ(keyboard.KeyDown(KEY_ESC).keyCode, 'Q');
  // The next keyboard's keymap replaces it again.
  ASSERT_TRUE(keyboard.TakeKeymapText(us));
  EXPECT_EQ(keyboard.KeyDown(KEY_ESC).keyCode, kKeyEscape);
}

}  // namespace
}  // namespace riddled::platform::wayland
