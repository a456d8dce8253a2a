// The board's cell sprites and the sun, drawn onto a canvas. The sprite sheet
// and the menu picture share them so both show exactly the same bodies.
#pragma once

#include "tools/pixel_canvas.h"

enum class BodyKind { DUST, ICE, ROCK, PLANET };

// A board cell: the floor diamond (upper 32 x 16 of a 32 x 32 cell, centred
// on (16, 8)) with the body on it. (x, y) is the cell's top-left.
void draw_cell(Canvas& canvas, int x, int y, BodyKind kind);
// The body alone, as if its cell's top-left were at (x, y): for the menu.
void draw_body(Canvas& canvas, int x, int y, BodyKind kind);
// A 64 x 64 sun frame with (x, y) as its top-left; frames 0, 1 and 2 are
// evenly spaced steps of one slow churning cycle.
void draw_sun(Canvas& canvas, int x, int y, int frame);
// True for pixels of the 32 x 16 floor diamond, in cell coordinates.
bool in_floor_diamond(int x, int y);
