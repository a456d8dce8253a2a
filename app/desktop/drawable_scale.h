// The window's drawable on a high-density desktop: asked for at the output's
// full resolution, and filled so that each of the game's pixels becomes a
// clean block of it.
#pragma once

// Before the window opens: a drawable at the output's scale where the
// window system offers one (Wayland), rather than one the compositor blows
// up with filtering. X11 ignores the request.
void ask_for_full_density_drawable();

// Ends the drawing of a frame in place of the library's EndDrawing: a frame
// drawn in the window's pixels is first spread over a larger drawable.
void end_window_drawing();
