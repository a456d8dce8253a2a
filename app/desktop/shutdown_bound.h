// The bound on the game's ending: once set, from any thread, the process
// ends by its deadline whatever happens. The watchdog (watchdog.h) carries it
// out; whoever knows the game must end sets it.
//
// Two kinds: a firm one (a lost display), and one that waits for a save
// that is still moving. Saving a long recording on a USB stick, an SD card
// or a network share can take far longer than a stuck save would be given,
// and nothing is wrong with it: such an ending lasts while each step of the
// save (bytes written, a flush to the disk, a name linked) follows the one
// before within the save's allowance, and ends the game once one does not.
#pragma once

// From now on the process ends within `seconds` whatever happens, with
// `status`, after one line saying `why` (none if null). An earlier bound
// set before stands. Any thread, but not a signal handler.
void bound_shutdown(int status, double seconds, const char* why);

// From now on the process ends, with `status` after the line `why`, once
// save_allowance() passes with no step of a save done (shutdown_moved). An
// earlier deadline of this kind set before stands, with its status and
// line, until a step moves it. Any thread, but not a signal handler.
void bound_stalled_shutdown(int status, const char* why);

// A step of saving a capture was done, on any thread: bytes written, a
// flush to the disk that took `flush_seconds` (0 for any other step), a
// name linked. The flush's time is remembered; a stalled bound's deadline
// moves to save_allowance() from now.
void shutdown_moved(double flush_seconds);

// How long a save may go without a step done: the ordinary bound, or
// twice the slowest flush seen in the working folder where that folder has
// shown it is slow but alive, up to SLOW_SAVE_MOST_SECONDS.
double save_allowance();

// True once a bound's deadline has passed; then `*status` and `*why` are
// what it was set with.
bool shutdown_overdue(int* status, const char** why);

inline constexpr double SHUTDOWN_BOUND_SECONDS = 3.0;
// A folder whose flushes take half a minute is waited for; one slower
// still is given a minute for each step, which a save that moves at all
// will do.
inline constexpr double SLOW_SAVE_MOST_SECONDS = 60.0;
// A lost display ends the game within a second of being noticed.
inline constexpr double DISPLAY_LOSS_BOUND_SECONDS = 0.75;
