// Ending never hangs. A watchdog thread ends the process itself when the
// main thread, asked to end, does not get there in time (shutdown_bound.h):
// stuck in a library that waits on a sound server or on a display that is
// gone, say. It also sleeps on the display's connection (display_loss.h), so
// a compositor that vanishes while the main thread spins inside the window
// library still ends the game, with its recording finished if the main
// thread left it whole (recording_handover.h).
#pragma once

// Starts the watchdog; called once the window is open, after SDL has set its
// handlers for SIGINT and SIGTERM. Those stay: ours only notes the signal,
// so that one the main thread never gets to still ends the game.
void start_watchdog();
