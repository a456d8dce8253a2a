// Board geometry: where a cell's sprite sits in the world, which cell lies
// under a world point, and how many bodies the board holds.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// A 2 x 2 matrix, row-major: (a b / c d).
struct Mat2 {
  float a, b;
  float c, d;
};

// Fractional tile coordinates (column, row) to world (x, y): each step right
// along a row goes 16 right and 8 down, each row 16 left and 8 down.
inline constexpr Mat2 TILE_TO_WORLD_MAT = {16, -16, 8, 8};

// The inverse of TILE_TO_WORLD_MAT, computed once at start-up.
extern Mat2 WORLD_TO_TILE_MAT;

// Inverts a 2 x 2 matrix through its adjugate and determinant.
Mat2 invert(const Mat2& m);
void init_world_to_tile_mat();

struct TileCoord {
  int64_t column;
  int64_t row;
};

struct BodyCounts {
  int64_t ice;
  int64_t rocks;
  int64_t planets;
};

inline bool on_board(int64_t row, int64_t column) {
  return row >= 0 && row < BOARD_SIZE && column >= 0 && column < BOARD_SIZE;
}

inline int64_t tile_index(int64_t row, int64_t column) { return row * BOARD_SIZE + column; }

// World position of the top-left corner of a cell's 32 x 32 sprite; the
// diamond top face fills its upper half.
Vector2 tile_to_world(int64_t row, int64_t column);

// The cell under a world point. Each coordinate is truncated toward zero, so
// the band one cell wide beyond the two upper edges still maps to column 0 or
// row 0. No range check: callers decide what an off-board pair means.
TileCoord world_to_tile(Vector2 world);

BodyCounts count_bodies();
