// F12 saves the window as a PNG and Left Ctrl + F12 starts or stops an
// animated GIF of it, both in the working directory. The library's own
// capture key is compiled out, so the game does this itself. Both entries
// take the caller's turn at the recording (recording_handover.h).
#pragma once

#include "app/capture/recording_turn.h"

// Called after the overlay and before the frame is presented: takes the
// requested screenshot, captures a recording frame when one is due, then
// draws the blinking recording marker so it never lands in a file.
void handle_screen_capture(const RecordingTurn& turn, float dt);

// Finishes a recording still running when the game ends.
void finish_screen_capture(const RecordingTurn& turn);
