// Ending never hangs. A watchdog thread ends the process itself when the
// main thread, asked to end, does not get there in time (shutdown_bound.h):
// stuck in a library that waits on a sound server or on a display that is
// gone, say. Between its looks it waits on what the desktop can wake it
// with (desktop_platform.h's watchdog_wait): on Linux the display's
// connection, so a compositor that vanishes while the main thread spins
// inside the window library still ends the game, with its recording
// finished if the main thread left it whole (recording_handover.h).
#pragma once

// Starts the watchdog; called once the window is open, after SDL has set
// its own handlers for the requests to quit (on Linux SIGINT and SIGTERM).
// Those stay: the desktop's watch only notes a request, so that one the
// main thread never gets to still ends the game.
void start_watchdog();

// A request to quit arrived: from now on the game ends within the bound.
// Async-signal-safe.
void note_quit_request();
