// Asks the Wayland compositor how much room it gives a window, on a
// short-lived connection of the game's own, once the game's window is open:
// Wayland tells no client its work area (the output less the desktop's
// panels), and the game's title bar is its own, drawn by libdecor.
#pragma once

// The content size of a window of `width` x `height` once maximised: the
// work area, less the title bar libdecor puts around it there. False where
// the compositor does not answer within a moment, or maximises nothing it
// has not shown. Not to be called on a connection a launcher handed over
// (WAYLAND_SOCKET): that one is SDL's, and the name beside it may be
// another compositor's.
bool wayland_room_for_window(int width, int height, int* room_width, int* room_height);
