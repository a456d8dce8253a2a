// Reads the frame's keyboard, mouse and gamepads from the library into the
// plain snapshot the rules take.
#pragma once

#include "game/screen_flow.h"

// Takes this frame's input: the platform's (collect_input), then the keys
// that went down in it. Once a frame, right after the end of drawing.
void collect_frame_input();

// True if `key` went down in the last poll, even if it is up again: the
// library's own pressed query misses a tap that starts and ends between two
// polls, which a slow frame makes likely. A held key's auto-repeats are not
// presses.
bool key_went_down(int key);

FrameInput read_frame_input(float dt);
