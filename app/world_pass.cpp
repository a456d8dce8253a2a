#include "app/world_pass.h"

#include "app/app_state.h"
#include "game/board.h"
#include "game/checked_index.h"
#include "game/game_state.h"
#include "game/sun.h"

// Sheet cells of the board contents, indexed by TileType.
static constexpr std::array<Rectangle, TILE_TYPE_COUNT> TILE_SPRITES = {{
    {0, 0, 0, 0},       // VOID: not drawn
    {64, 0, 32, 32},    // DUST
    {96, 0, 32, 32},    // ICE
    {128, 0, 32, 32},   // ROCK
    {160, 0, 32, 32},   // PLANET
}};

// The hovered cell rises by this many world units and is tinted grey.
static constexpr float HOVER_LIFT = 2.0f;

Rectangle tile_sprite(int64_t tile) { return at(TILE_SPRITES, tile); }

static void draw_board() {
  // Hover needs no range check: an off-board pair matches no cell.
  const TileCoord hover = world_to_tile(GetScreenToWorld2D(GetMousePosition(), game.camera));
  // Row by row, front cells last, so nearer cells overlap the ones behind.
  for (int64_t row = 0; row < BOARD_SIZE; ++row) {
    for (int64_t column = 0; column < BOARD_SIZE; ++column) {
      const TileType tile = at(game.tiles, tile_index(row, column));
      if (tile == VOID) continue;
      Vector2 position = tile_to_world(row, column);
      Color tint = WHITE;
      if (row == hover.row && column == hover.column) {
        position.y -= HOVER_LIFT;
        tint = LIGHTGRAY;
      }
      DrawTextureRec(app.sheet, tile_sprite(tile), position, tint);
    }
  }
}

void draw_world() {
  switch (game.screen) {
    case MENU:
      DrawTexture(app.menu_art, 0, 0, WHITE);
      break;
    case GAME: {
      // Drawn first, so the board covers it; at its unrounded position.
      const Rectangle frame = game.sun.frames[checked_index(game.sun.frame, game.sun.frames.size())];
      DrawTextureRec(app.sheet, frame, sun_position(app.width, app.height), WHITE);
      draw_board();
      break;
    }
    case LOST:
      break;
  }
}
