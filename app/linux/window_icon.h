// The window's own icon, for the title bars, task bars and switchers that
// read it from the window rather than from the menu entry (on X11, the
// window's _NET_WM_ICON: openbox, Xfce and many docks).
#pragma once

// Draws the icon at its small sizes from the embedded sprite sheet and hands
// them to the window; right after the window opens.
void set_window_icon();
