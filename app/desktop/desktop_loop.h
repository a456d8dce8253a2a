// The desktop's frame loop around the shared frame: when it stops, and what
// the process then returns. Declared apart from main.cpp so that test
// programs can run the same loop.
#pragma once

// The close button, the window system's quit (a request to quit from the
// desktop arrives as one: a signal or a hangup on Linux, Ctrl+C in a
// console on Windows), the exit key, or the desktop gone.
bool window_should_close();

// After shut_down: a failure if the display went away, success otherwise.
int exit_status();
