// The game's 1280 x 720 frame in a window of any size and pixel density:
// drawn as always, then shown as large as the window's drawable allows,
// keeping 16:9, centred between black bars.
#pragma once

// Before the window opens: a drawable at the output's scale where the
// window system offers one (Wayland), rather than one the compositor blows
// up with filtering. X11 ignores the request.
void ask_for_full_density_drawable();

// Begins the drawing of a frame in place of the library's BeginDrawing.
// Where the drawable is not the frame's size, the frame is drawn aside, and
// the mouse is read in the frame's pixels.
void begin_window_drawing_scaled();

// Ends the drawing of a frame in place of the library's EndDrawing: a frame
// drawn aside is first spread over the drawable.
void end_window_drawing();
