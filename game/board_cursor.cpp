#include "game/board_cursor.h"

#include <array>

#include "game/checked_index.h"

BoardCursor board_cursor;

namespace {

struct Step {
  int64_t row;
  int64_t column;
};

// Indexed by CursorStep: up the screen is a row back, right is a column on.
constexpr std::array<Step, CURSOR_STEP_COUNT> STEPS = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};

}  // namespace

void init_board_cursor() { board_cursor = BoardCursor{.shown = false, .row = CURSOR_HOME.row, .column = CURSOR_HOME.column}; }

TileCoord highlighted_cell(Vector2 mouse_world) {
  if (board_cursor.shown) return TileCoord{.column = board_cursor.column, .row = board_cursor.row};
  return world_to_tile(mouse_world);
}

void step_cursor(CursorStep step, Vector2 mouse_world) {
  if (!board_cursor.shown) {
    // The highlight passes from the pointer to the cursor without a move,
    // so the player sees where the keys start from before they move it.
    const TileCoord under = world_to_tile(mouse_world);
    if (on_board(under.row, under.column)) {
      board_cursor.row = under.row;
      board_cursor.column = under.column;
    }
    board_cursor.shown = true;
    return;
  }
  const Step& s = at(STEPS, step);
  const int64_t row = board_cursor.row + s.row, column = board_cursor.column + s.column;
  if (!on_board(row, column)) return;
  board_cursor.row = row;
  board_cursor.column = column;
}

void hand_highlight_to_pointer() { board_cursor.shown = false; }
