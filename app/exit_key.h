// ESCAPE quits from the menu, and only from there. The program makes this
// check itself instead of leaving it to the library's exit key: the library
// closes on every key-down event while its exit key is held, auto-repeats
// included, so an ESCAPE still held after it led from play back to the menu,
// or any key pressed while it is down, would end the game. Here only a fresh
// press of the exit key closes.
#pragma once

#include "game/screen_flow.h"

// Takes the exit key away from the library; ESCAPE is the exit key at start.
void init_exit_key();

// Right after the library polled input, before the update can change the
// exit key: a fresh press of the key that is the exit key now asks to close.
void check_exit_key();

// Carries out the exit key the rules set for the new screen.
void apply_exit_key(const FrameEffects& effects);

// True once the exit key was pressed: the frame loop ends after this frame.
bool exit_requested();
