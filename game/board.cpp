/*
 * Maps cells to world points and back, and tallies bodies. world_to_tile multiplies by
 * WORLD_TO_TILE_MAT, which stays all zeros until init_world_to_tile_mat runs, so that call must
 * come first.
 */
#include "game/board.h"

#include <cmath>

#include "game/checked_index.h"

Mat2 WORLD_TO_TILE_MAT;

Mat2 invert(const Mat2& m) {
  const float det = m.a * m.d - m.b * m.c;
  // For TILE_TO_WORLD_MAT, det is 16 * 8 + 16 * 8 = 256, so m.d / det is 1/32.
  return Mat2{m.d / det, -m.b / det, -m.c / det, m.a / det};
}

void init_world_to_tile_mat() { WORLD_TO_TILE_MAT = invert(TILE_TO_WORLD_MAT); }

Vector2 tile_to_world(int64_t row, int64_t column) {
  // The final -16 steps from the diamond's top corner to the sprite's left edge.
  return Vector2{static_cast<float>(16 * column - 16 * row - 16),
                 static_cast<float>(8 * column + 8 * row)};
}

// Truncates toward zero. A point far outside any window (or not a number at
// all) still lands on a far-off-board integer instead of overflowing.
static int64_t truncate_coordinate(float value) {
  constexpr float FAR_OFF_BOARD = 1.0e9f;
  // NaN fails both comparisons below, so it must leave before the cast.
  if (std::isnan(value)) return -static_cast<int64_t>(FAR_OFF_BOARD);
  if (value > FAR_OFF_BOARD) value = FAR_OFF_BOARD;
  if (value < -FAR_OFF_BOARD) value = -FAR_OFF_BOARD;
  return static_cast<int64_t>(value);
}

TileCoord world_to_tile(Vector2 world) {
  const Mat2& m = WORLD_TO_TILE_MAT;
  return TileCoord{.column = truncate_coordinate(m.a * world.x + m.b * world.y),
                   .row = truncate_coordinate(m.c * world.x + m.d * world.y)};
}

BodyCounts count_bodies() {
  BodyCounts counts{0, 0, 0};
  for (int64_t i = 0; i < TILE_COUNT; ++i) {
    switch (at(game.tiles, i)) {
      case ICE: ++counts.ice; break;
      case ROCK: ++counts.rocks; break;
      case PLANET: ++counts.planets; break;
      case VOID:
      case DUST: break;
    }
  }
  return counts;
}
