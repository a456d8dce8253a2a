// The game's one move: gather a cell's non-empty neighbours into a body on
// it, score it, and judge the board against the level's targets.
#pragma once

#include <array>
#include <cstdint>

#include "game/board.h"
#include "game/game_state.h"

// Points for the body made, indexed by its TileType.
inline constexpr std::array<int64_t, TILE_TYPE_COUNT> MERGE_SCORE = {
    0,   // VOID: never made
    0,   // DUST: never made
    3,   // ICE: two neighbours
    7,   // ROCK: three neighbours
    21,  // PLANET: four neighbours
};

enum MergeOutcome : int64_t {
  NONE,       // nothing changed
  MERGED,     // a body was made, the level goes on
  LEVEL_UP,   // the targets were met exactly; the next level is rolled
  OVERSHOOT,  // a count exceeds its target: the run is lost
};

// Number of orthogonal neighbours of (row, column) on the board that hold
// anything but VOID.
int64_t count_filled_neighbours(int64_t row, int64_t column);

// Resolves a click at a world point (the mouse through game.camera).
MergeOutcome resolve_click(Vector2 world);

// Resolves the same move at a cell, as a click on it would: the board
// cursor's merge. An off-board cell changes nothing.
MergeOutcome resolve_merge(TileCoord cell);
