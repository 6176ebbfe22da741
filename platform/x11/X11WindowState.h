// Asking an X window manager, before the window is mapped, to show it fullscreen and list it
// nowhere.
#pragma once

struct SDL_Window;

namespace riddled::platform::x11 {

// Sets _NET_WM_STATE to fullscreen, skip-taskbar and skip-pager on a window that is still hidden;
// a window manager reads it when the window is mapped. Does nothing off X11.
void RequestFullscreenState(SDL_Window* window);

}  // namespace riddled::platform::x11
