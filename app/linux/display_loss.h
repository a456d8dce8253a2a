// The display going away under the game: the X server dying, or the Wayland
// compositor stopping. Neither is something to survive, but the game must
// say so in one line of its own and end with a failure status, rather than
// spin inside the window library on a dead connection or end silently as if
// the player had quit.
#pragma once

// Learns the window's connection to the display; on X11 also takes over
// Xlib's fatal I/O error handler, which would otherwise print Xlib's own
// lines and exit from inside whatever call met the error.
void watch_display(void* sdl_window);

// True once the connection to the display is known to be gone; the first
// caller that finds it so prints the one line. Never blocks; any thread.
bool display_lost();

// Waits up to `milliseconds` for the connection to break; true if it has.
// For the watchdog thread. The watch itself knows nothing of the watchdog:
// a loss sets the shutdown bound (shutdown_bound.h), and Xlib's fatal error
// ends the game through the recording's hand-over (recording_handover.h).
bool wait_for_display_loss(int milliseconds);

// Before the game closes its own window: the connection's end is no loss.
void stop_watching_display();
