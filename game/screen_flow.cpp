#include "game/screen_flow.h"

#include "game/checked_index.h"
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

// The pads' buttons by what they stand for (the library's codes: the face
// buttons by where they sit, A at the bottom).
constexpr int64_t PAD_A = GAMEPAD_BUTTON_RIGHT_FACE_DOWN;
constexpr int64_t PAD_B = GAMEPAD_BUTTON_RIGHT_FACE_RIGHT;
constexpr int64_t PAD_Y = GAMEPAD_BUTTON_RIGHT_FACE_UP;
constexpr int64_t PAD_BACK = GAMEPAD_BUTTON_MIDDLE_LEFT;
constexpr int64_t PAD_START = GAMEPAD_BUTTON_MIDDLE_RIGHT;

// The board cursor through one frame of play: the pointer takes the
// highlight back when it moves, then each arrow press and the pads' step
// move the cursor (the first of them only shows it).
static void move_cursor(const FrameInput& input, int64_t pad_step) {
  if (input.mouse_moved) hand_highlight_to_pointer();
  for (int64_t step = 0; step < CURSOR_STEP_COUNT; ++step) {
    for (int64_t n = 0; n < at(input.arrows, step); ++n) step_cursor(static_cast<CursorStep>(step), input.mouse_world);
  }
  if (pad_step != NO_DIRECTION) step_cursor(static_cast<CursorStep>(pad_step), input.mouse_world);
}

static void merge(MergeOutcome outcome, FrameEffects& effects) {
  if (outcome == OVERSHOOT) enter_lost(effects);
  record_outcome(outcome, effects);
}

FrameEffects update(const FrameInput& input) {
  FrameEffects effects{NONE, 0, false, KEY_NULL, false};
  const Pads& pads = input.pads;
  // Followed on every screen, so a direction still held from the menu or
  // the loss screen is not a fresh press when play begins.
  const int64_t pad_step = follow_pad_direction(held_pad_direction(pads), input.dt);
  // Read once: a click that starts a run is not also a merge, and a click
  // that loses does not also leave the loss screen in the same frame.
  switch (game.screen) {
    case MENU:
      // A pad's B does nothing here: quitting stays with the desktop.
      if (input.space_pressed || input.enter_pressed || input.left_pressed || pad_pressed(pads, PAD_A) ||
          pad_pressed(pads, PAD_START)) {
        start_game(effects);
      }
      break;
    case GAME: {
      // Each step is tested in turn, so a losing click and R in one frame end
      // in a new run, and R with ESCAPE ends on the menu.
      update_sun(input.dt, input.g_down || pad_down(pads, GAMEPAD_BUTTON_RIGHT_TRIGGER_2) ||
                               pad_down(pads, GAMEPAD_BUTTON_RIGHT_TRIGGER_1));
      move_cursor(input, pad_step);
      // One merge a frame: a click where the pointer is, else Enter or A
      // where the cursor shows (SPACE stays the menu's key).
      if (input.left_pressed) {
        merge(resolve_click(input.mouse_world), effects);
      } else if (board_cursor.shown && (input.enter_pressed || pad_pressed(pads, PAD_A))) {
        merge(resolve_merge(highlighted_cell(input.mouse_world)), effects);
      }
      if (input.r_pressed || pad_pressed(pads, PAD_Y)) start_game(effects);
      if (input.escape_pressed || pad_pressed(pads, PAD_B)) return_to_menu(effects);
      break;
    }
    case LOST:
      if (input.space_pressed || input.escape_pressed || input.left_pressed || input.enter_pressed ||
          pad_pressed(pads, PAD_A) || pad_pressed(pads, PAD_B) || pad_pressed(pads, PAD_START)) {
        return_to_menu(effects);
      }
      break;
  }
  effects.toggle_post_process = pad_pressed(pads, PAD_BACK);
  return effects;
}
