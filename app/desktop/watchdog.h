// Ending never hangs. A watchdog thread ends the process itself when the
// main thread, asked to end, does not get there in time: stuck in a library
// that waits on a sound server or on a display that is gone, say. It also
// watches the display's connection (display_loss.h), so a compositor that
// vanishes while the main thread spins inside the window library still ends
// the game, with its recording finished if the main thread left it whole.
#pragma once

// Starts the watchdog; called once the window is open, after SDL has set its
// handlers for SIGINT and SIGTERM. Those stay: ours only notes the signal,
// so that one the main thread never gets to still ends the game.
void start_watchdog();

// From now on the process ends within `seconds` whatever happens, with
// `status`, after one line saying `why` (none if null). An earlier bound
// set before stands. Any thread, but not a signal handler.
void bound_shutdown(int status, double seconds, const char* why);

// Around the library's end of drawing, where a lost display can keep the
// main thread for good: while inside it the main thread does not touch the
// recording, so another thread may finish it.
void enter_presenting();
void leave_presenting();

// For the main thread on its way out from inside the library (Xlib's fatal
// error handler): true if it still owns the recording and may finish it,
// false if the watchdog took it over.
bool take_over_recording();

inline constexpr double SHUTDOWN_BOUND_SECONDS = 3.0;
// A lost display ends the game within a second of being noticed.
inline constexpr double DISPLAY_LOSS_BOUND_SECONDS = 0.75;
