// The bound on the game's ending: once set, from any thread, the process
// ends by its deadline whatever happens. The watchdog (watchdog.h) carries it
// out; whoever knows the game must end sets it.
#pragma once

// From now on the process ends within `seconds` whatever happens, with
// `status`, after one line saying `why` (none if null). An earlier bound
// set before stands. Any thread, but not a signal handler.
void bound_shutdown(int status, double seconds, const char* why);

// True once a bound's deadline has passed; then `*status` and `*why` are
// what it was set with.
bool shutdown_overdue(int* status, const char** why);

inline constexpr double SHUTDOWN_BOUND_SECONDS = 3.0;
// A lost display ends the game within a second of being noticed.
inline constexpr double DISPLAY_LOSS_BOUND_SECONDS = 0.75;
