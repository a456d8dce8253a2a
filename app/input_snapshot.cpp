#include "app/input_snapshot.h"

#include <array>

#include "app/platform.h"
#include "game/checked_index.h"
#include "game/game_state.h"

namespace {

// The library queues each key that goes down from up, at most this many a
// poll; auto-repeats of a held key are not queued.
constexpr int MAX_PRESSES = 16;

// The keys that went down in the library's last poll, in order.
struct KeyPresses {
  std::array<int, MAX_PRESSES> keys;
  int count;
};

KeyPresses polled_key_presses;

}  // namespace

void collect_frame_input() {
  collect_input();
  polled_key_presses.count = 0;
  for (int key = GetKeyPressed(); key != KEY_NULL && polled_key_presses.count < MAX_PRESSES; key = GetKeyPressed()) {
    polled_key_presses.keys[static_cast<size_t>(polled_key_presses.count++)] = key;
  }
}

bool key_went_down(int key) {
  if (IsKeyPressed(key)) return true;
  for (int i = 0; i < polled_key_presses.count; ++i) {
    if (polled_key_presses.keys[static_cast<size_t>(i)] == key) return true;
  }
  return false;
}

// Pads through the library's calls, which SDL's game controllers (the
// desktop) and the Gamepad API's standard mapping (the page) both fill.
static PadInput read_pad(int pad) {
  PadInput input{};
  if (!IsGamepadAvailable(pad)) return input;
  input.connected = true;
  for (int button = 0; button < PAD_BUTTON_COUNT; ++button) {
    at(input.pressed, button) = IsGamepadButtonPressed(pad, button);
    at(input.down, button) = IsGamepadButtonDown(pad, button);
  }
  input.stick = {GetGamepadAxisMovement(pad, GAMEPAD_AXIS_LEFT_X), GetGamepadAxisMovement(pad, GAMEPAD_AXIS_LEFT_Y)};
  return input;
}

FrameInput read_frame_input(float dt) {
  FrameInput input{
      .dt = dt,
      .space_pressed = key_went_down(KEY_SPACE),
      .escape_pressed = key_went_down(KEY_ESCAPE),
      .r_pressed = letter_went_down(KEY_R),
      .g_down = letter_down(KEY_G),
      .left_pressed = left_button_went_down(),
      .mouse_world = GetScreenToWorld2D(GetMousePosition(), game.camera),
      .arrows = {},
      .enter_pressed = enter_went_down(),
      .mouse_moved = GetMouseDelta().x != 0 || GetMouseDelta().y != 0,
      .pads = {},
  };
  for (int64_t step = 0; step < CURSOR_STEP_COUNT; ++step) at(input.arrows, step) = arrow_presses(step);
  for (int pad = 0; pad < MAX_PADS; ++pad) at(input.pads, pad) = read_pad(pad);
  return input;
}
