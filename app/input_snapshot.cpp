#include "app/input_snapshot.h"

#include "game/game_state.h"

FrameInput read_frame_input(float dt) {
  return FrameInput{
      .dt = dt,
      .space_pressed = IsKeyPressed(KEY_SPACE),
      .escape_pressed = IsKeyPressed(KEY_ESCAPE),
      .r_pressed = IsKeyPressed(KEY_R),
      .g_down = IsKeyDown(KEY_G),
      .left_pressed = IsMouseButtonPressed(MOUSE_BUTTON_LEFT),
      .mouse_world = GetScreenToWorld2D(GetMousePosition(), game.camera),
  };
}

void apply_exit_key(const FrameEffects& effects) {
  if (effects.exit_key_changed) SetExitKey(effects.exit_key);
}
