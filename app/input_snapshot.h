// Reads the frame's keyboard and mouse from the library into the plain
// snapshot the rules take.
#pragma once

#include "game/screen_flow.h"

FrameInput read_frame_input(float dt);

// Carries out what the rules asked for besides sound: the new exit key.
void apply_exit_key(const FrameEffects& effects);
