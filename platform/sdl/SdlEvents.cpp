// SDL's events in the program's own terms: Windows-style key codes, buttons, modifiers.
#include "platform/sdl/SdlEvents.h"

namespace riddled::platform::sdl {

namespace {

int KeyCodeOf(SDL_Keycode key) {
  if (key == SDLK_ESCAPE) return kKeyEscape;
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if ((key >= SDLK_0 && key <= SDLK_9) || key == SDLK_SPACE || key == SDLK_RETURN) return key;
  // Keys the program never looks at all arrive as one code that matches none.
  return 0;
}

Modifiers ModifiersOf(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .ctrl = (mod & KMOD_CTRL) != 0,
          .alt = (mod & KMOD_ALT) != 0};
}

MouseButton ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    default:
      return MouseButton::Other;
  }
}

}  // namespace

std::optional<Event> Translate(const SDL_Event& native) {
  Event event;
  switch (native.type) {
    case SDL_KEYDOWN:
      event.kind = Event::Kind::KeyDown;
      event.keyCode = KeyCodeOf(native.key.keysym.sym);
      event.modifiers = ModifiersOf(native.key.keysym.mod);
      return event;
    case SDL_MOUSEBUTTONDOWN:
      event.kind = Event::Kind::MouseDown;
      event.button = ButtonOf(native.button.button);
      event.modifiers = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
      event.x = native.button.x;
      event.y = native.button.y;
      return event;
    case SDL_WINDOWEVENT:
      if (native.window.event == SDL_WINDOWEVENT_EXPOSED ||
          native.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        event.kind = Event::Kind::Exposed;
        return event;
      }
      // The compositor closing one of several windows: SDL says SDL_QUIT only for the last.
      if (native.window.event == SDL_WINDOWEVENT_CLOSE) {
        event.kind = Event::Kind::Closed;
        return event;
      }
      return std::nullopt;
    case SDL_QUIT:
      // A window manager's close, or SIGINT/SIGTERM: the user wants the desktop back.
      event.kind = Event::Kind::Closed;
      return event;
    default:
      return std::nullopt;
  }
}

}  // namespace riddled::platform::sdl
