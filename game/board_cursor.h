// The board cursor: the cell the keyboard and gamepads move over and merge
// at, and whether it or the pointer holds the one highlight.
#pragma once

#include <cstdint>

#include "game/board.h"

// One step of the cursor, each towards its own side of the screen.
enum CursorStep : int64_t { STEP_UP = 0, STEP_DOWN = 1, STEP_LEFT = 2, STEP_RIGHT = 3 };
inline constexpr int64_t CURSOR_STEP_COUNT = 4;

// Where the cursor first shows when the pointer is off the board.
inline constexpr TileCoord CURSOR_HOME = {.column = 4, .row = 4};

struct BoardCursor {
  bool shown;  // the cursor holds the highlight; else the pointer does
  int64_t row;
  int64_t column;
};

extern BoardCursor board_cursor;

// Hidden, at the centre cell: the start of the process.
void init_board_cursor();

// The cell drawn lifted and tinted: the cursor's while it shows, else the
// one under the pointer (an off-board pair there matches no cell).
TileCoord highlighted_cell(Vector2 mouse_world);

// One press of a direction. The first, while the pointer holds the
// highlight, only shows the cursor: on the cell under the pointer if that
// is on the board, else where the cursor last was (at first the centre).
// Later ones move it, stopping at the board's edges.
void step_cursor(CursorStep step, Vector2 mouse_world);

// The pointer moved: it holds the highlight again. The cursor keeps its
// cell for the next press.
void hand_highlight_to_pointer();
