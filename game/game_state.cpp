/*
 * Defines the run's global record and resets it together with the cursor and pad repeat, which
 * live outside it.
 */
#include "game/game_state.h"

#include "game/board_cursor.h"
#include "game/pad_direction.h"

Game game;

Camera2D camera_normal() {
  return Camera2D{.offset = {0, 0}, .target = {0, 0}, .rotation = 0, .zoom = 4};
}

void init_game() {
  game.screen = MENU;
  game.camera = camera_normal();
  game.ui_camera = Camera2D{.offset = {0, 0}, .target = {0, 0}, .rotation = 0, .zoom = 1};
  game.sun_angle = 0.15f;
  // The span only points at the table, whose static storage keeps the frames valid for the whole
  // process.
  game.sun = SpriteAnimation{.frame = 0, .frame_duration = 2.0f, .timer = 0, .frames = SPRITES_SUN};
  game.tiles.fill(VOID);
  game.score = 0;
  game.level = 0;
  game.objective = Objective{0, 0, 0};
  // The rules' two small records beside `game`, in their start state too.
  init_board_cursor();
  init_pad_repeat();
}
