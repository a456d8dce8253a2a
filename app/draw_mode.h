// The game draws each frame the cheapest way that gives the same pixels:
// cells as octagons around their art, blending off where nothing shows
// through, a render target without a depth buffer. Tests and benchmarks can
// switch to the straightforward drawing (whole sprites, blending
// throughout, a target with a depth buffer) to check that the pixels are the
// same and to measure what the cheap way saves. The game never switches.
#pragma once

void set_straightforward_drawing(bool on);
bool straightforward_drawing();

// Blending off for what is drawn in between, where nothing behind it can
// show. The library applies blending as it draws a batch, so both flush it.
void begin_unblended();
void end_unblended();
