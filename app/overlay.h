// All text of the current screen, drawn straight onto the window after the
// post-processed picture, so the pixel-grid effect never touches it.
#pragma once

// Runs in 2D mode on game.ui_camera: one unit per window pixel.
void draw_overlay();
