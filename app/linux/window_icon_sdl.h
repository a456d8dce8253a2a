// Hands icon pictures to the SDL window the library opened. Kept apart from
// the code that draws them: Xlib's names clash with the library's.
#pragma once

#include <span>

struct IconPixels {
  int width;
  int height;
  const unsigned char* rgba;  // width * height * 4 bytes, top row first
};

// On X11 every size goes into the window's _NET_WM_ICON, since SDL 2 can
// pass on only one picture; elsewhere SDL gets `fallback` and does with it
// what the window system allows.
void give_window_icons(void* sdl_window, std::span<const IconPixels> icons, const IconPixels& fallback);
