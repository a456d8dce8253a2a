// Draws the world of the current screen into the render target: the menu
// picture, or the sun and the board, or nothing on the loss screen.
#pragma once

#include <cstdint>

#include "raylib.h"

// Where each cell content sits on the sprite sheet; VOID has no sprite.
Rectangle tile_sprite(int64_t tile);

// Runs inside the target's drawing block, in 2D mode on game.camera, after
// the target was cleared to opaque black. True if every pixel of the target
// is opaque afterwards, so the blit to the window needs no blending.
bool draw_world();
