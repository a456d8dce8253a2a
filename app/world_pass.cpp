#include "app/world_pass.h"

#include "app/app_state.h"
#include "app/cell_outline.h"
#include "app/draw_mode.h"
#include "game/board.h"
#include "game/board_cursor.h"
#include "game/checked_index.h"
#include "game/game_state.h"
#include "game/sun.h"
#include "rlgl.h"

// Sheet cells of the board contents, indexed by TileType.
static constexpr std::array<Rectangle, TILE_TYPE_COUNT> TILE_SPRITES = {{
    {0, 0, 0, 0},       // VOID: not drawn
    {64, 0, 32, 32},    // DUST
    {96, 0, 32, 32},    // ICE
    {128, 0, 32, 32},   // ROCK
    {160, 0, 32, 32},   // PLANET
}};

// The hovered cell (or the board cursor's) rises by this many world units and is tinted grey.
static constexpr float HOVER_LIFT = 2.0f;

Rectangle tile_sprite(int64_t tile) { return at(TILE_SPRITES, tile); }

static void draw_cell(Rectangle sprite, Vector2 position, Color tint) {
  if (straightforward_drawing()) {
    DrawTextureRec(app.sheet, sprite, position, tint);
    return;
  }
  const float width = static_cast<float>(app.sheet.width), height = static_cast<float>(app.sheet.height);
  rlSetTexture(app.sheet.id);
  rlBegin(RL_TRIANGLES);
  rlColor4ub(tint.r, tint.g, tint.b, tint.a);
  // A fan from the top corner.
  for (size_t i = 1; i + 1 < CELL_OUTLINE.size(); ++i) {
    for (const Vector2& corner : {CELL_OUTLINE[0], CELL_OUTLINE[i], CELL_OUTLINE[i + 1]}) {
      rlTexCoord2f((sprite.x + corner.x) / width, (sprite.y + corner.y) / height);
      rlVertex2f(position.x + corner.x, position.y + corner.y);
    }
  }
  rlEnd();
  rlSetTexture(0);
}

// Draws an opaque picture with blending off: nothing behind it can show, so
// the pixels are the same, for less work.
static void draw_opaque(const Texture2D& texture) {
  if (straightforward_drawing()) {
    DrawTexture(texture, 0, 0, WHITE);
    return;
  }
  begin_unblended();
  DrawTexture(texture, 0, 0, WHITE);
  end_unblended();
}

static void draw_board() {
  // The cell under the mouse, or the board cursor's while it shows. No
  // range check: an off-board pair matches no cell.
  const TileCoord hover = highlighted_cell(GetScreenToWorld2D(GetMousePosition(), game.camera));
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
      draw_cell(tile_sprite(tile), position, tint);
    }
  }
}

bool draw_world() {
  switch (game.screen) {
    case MENU:
      // The picture is opaque and fills the target.
      draw_opaque(app.menu_art);
      return true;
    case GAME: {
      // Drawn first, so the board covers it; at its unrounded position.
      const Rectangle frame = game.sun.frames[checked_index(game.sun.frame, game.sun.frames.size())];
      DrawTextureRec(app.sheet, frame, sun_position(app.width, app.height), WHITE);
      draw_board();
      // The cells' translucent pixels leave the target less than opaque.
      return false;
    }
    case LOST:
      return true;  // cleared to opaque black
  }
  return false;
}
