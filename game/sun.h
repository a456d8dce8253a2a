// The sun drifting behind the board: its orbit angle, its frame cycling and
// where its sprite goes. Pure decoration; no rule reads it.
#pragma once

#include "raylib.h"

// How much slower than one radian per second the orbit runs; G skips it.
inline constexpr float SUN_SLOWDOWN = 30.0f;
inline constexpr float SUN_START_ANGLE = 0.15f;

// Advances game.sun_angle and game.sun by dt seconds; `fast` while G is held.
void update_sun(float dt, bool fast);

// World position of the top-left corner of the sun's current frame, for a
// window of the given size: the centre runs on an ellipse around (-180, -80)
// with half-axes of a quarter of the window.
Vector2 sun_position(int window_width, int window_height);
