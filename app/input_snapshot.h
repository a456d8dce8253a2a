// Reads the frame's keyboard and mouse from the library into the plain
// snapshot the rules take.
#pragma once

#include "game/screen_flow.h"

// Takes the keys that went down in the poll that just ended; called once a
// frame, right after the library polled input.
void collect_key_presses();

// True if `key` went down in the last poll, even if it is up again: the
// library's own pressed query misses a tap that starts and ends between two
// polls, which a slow frame makes likely. A held key's auto-repeats are not
// presses.
bool key_went_down(int key);

FrameInput read_frame_input(float dt);
