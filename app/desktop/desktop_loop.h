// The desktop's frame loop around the shared frame: when it stops, and what
// the process then returns. Declared apart from main.cpp so that test
// programs can run the same loop.
#pragma once

// The close button, the window system's quit (a signal to quit or a hangup
// arrives as one), the exit key, or the display gone.
bool window_should_close();

// After shut_down: a failure if the display went away, success otherwise.
int exit_status();
