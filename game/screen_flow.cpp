#include "game/screen_flow.h"

#include "game/level_generator.h"
#include "game/random_source.h"
#include "game/sun.h"

Camera2D camera_menu() { return camera_normal(); }

Camera2D camera_play() {
  return Camera2D{.offset = {640, 360}, .target = {0, 80}, .rotation = 0, .zoom = 4};
}

static void set_exit_key(FrameEffects& effects, int key) {
  effects.exit_key_changed = true;
  effects.exit_key = key;
}

void record_outcome(MergeOutcome outcome, FrameEffects& effects) {
  effects.outcome = outcome;
  if (outcome == MERGED || outcome == LEVEL_UP) effects.merge_sound_index = random_merge_sound_index();
}

void start_game(FrameEffects& effects) {
  game.screen = GAME;
  // During play ESCAPE means "back to the menu", so it must not close.
  set_exit_key(effects, KEY_NULL);
  game.camera = camera_play();
  game.score = 0;
  game.level = 1;
  game.sun_angle = SUN_START_ANGLE;
  roll_tiles();
}

void return_to_menu(FrameEffects& effects) {
  game.screen = MENU;
  set_exit_key(effects, KEY_ESCAPE);
  game.camera = camera_menu();
}

void enter_lost(FrameEffects& effects) {
  game.screen = LOST;
  set_exit_key(effects, KEY_NULL);
  game.camera = camera_menu();
}

FrameEffects update(const FrameInput& input) {
  FrameEffects effects{NONE, 0, false, KEY_NULL};
  // Read once: a click that starts a run is not also a merge, and a click
  // that loses does not also leave the loss screen in the same frame.
  switch (game.screen) {
    case MENU:
      if (input.space_pressed || input.left_pressed) start_game(effects);
      break;
    case GAME:
      // Each step is tested in turn, so a losing click and R in one frame end
      // in a new run, and R with ESCAPE ends on the menu.
      update_sun(input.dt, input.g_down);
      if (input.left_pressed) {
        const MergeOutcome outcome = resolve_click(input.mouse_world);
        if (outcome == OVERSHOOT) enter_lost(effects);
        record_outcome(outcome, effects);
      }
      if (input.r_pressed) start_game(effects);
      if (input.escape_pressed) return_to_menu(effects);
      break;
    case LOST:
      if (input.space_pressed || input.escape_pressed || input.left_pressed) return_to_menu(effects);
      break;
  }
  return effects;
}
