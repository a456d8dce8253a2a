// Fullscreen on X11 is the window manager's state, which it also changes
// by itself (its window menu, a tiling desktop's key, a rule for the
// game's window); SDL 2 keeps its own flag and does not follow those
// changes. These go to the window manager directly.
#pragma once

struct SDL_Window;

// Whether the window manager shows the window fullscreen (_NET_WM_STATE):
// 1 or 0; -1 where the window is not an X11 one.
int x11_window_fullscreen(SDL_Window* window);

// Asks the window manager to toggle the window's fullscreen from whatever
// it is now, as its own menu does; false where the window is not an X11 one.
bool x11_toggle_fullscreen(SDL_Window* window);
