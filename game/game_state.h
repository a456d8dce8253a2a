// The record of a run: what every screen, rule and drawing reads. One global
// `game` holds it for the life of the process.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "raylib.h"

inline constexpr int64_t BOARD_SIZE = 9;
inline constexpr int64_t TILE_COUNT = BOARD_SIZE * BOARD_SIZE;

// A body's value is the number of neighbours that make it, so a merge stores
// its neighbour count directly as the new cell.
enum TileType : int64_t { VOID = 0, DUST = 1, ICE = 2, ROCK = 3, PLANET = 4 };
inline constexpr int64_t TILE_TYPE_COUNT = 5;

enum GameScreen : int64_t { MENU = 0, GAME = 1, LOST = 2 };

// Targets of the current level, each 1 to 3.
struct Objective {
  int64_t ice;
  int64_t rocks;
  int64_t planets;
};

// A cycling sprite: which frame, how long each lasts, time spent in this one.
struct SpriteAnimation {
  int64_t frame;
  float frame_duration;  // seconds per frame
  float timer;           // seconds spent in the current frame
  std::span<const Rectangle> frames;  // cells of the sprite sheet, not owned
};

// The sun's three 64 x 64 frames on the sprite sheet (x, y, width, height).
inline constexpr std::array<Rectangle, 3> SPRITES_SUN = {{
    {0, 32, 64, 64},
    {64, 32, 64, 64},
    {128, 32, 64, 64},
}};

struct Game {
  GameScreen screen;
  Camera2D camera;     // world camera: world pass and mouse picking
  Camera2D ui_camera;  // overlay camera, one unit per window pixel
  float sun_angle;     // radians along the sun's orbit, never wrapped
  SpriteAnimation sun;
  std::array<TileType, TILE_COUNT> tiles;  // row-major: row * 9 + column
  int64_t score;
  int64_t level;  // 1 for the first level of a run, 0 before any run
  Objective objective;
};

extern Game game;

// The menu and loss screens' camera: the world's origin at the window's
// top-left, four window pixels to a world unit.
Camera2D camera_normal();

// Puts `game` in its start-of-process state: the menu, an empty board; and
// the board cursor (hidden, at the centre) and the pads' held direction.
void init_game();
