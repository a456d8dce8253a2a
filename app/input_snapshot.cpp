#include "app/input_snapshot.h"

#include <array>

#include "app/platform.h"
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

FrameInput read_frame_input(float dt) {
  return FrameInput{
      .dt = dt,
      .space_pressed = key_went_down(KEY_SPACE),
      .escape_pressed = key_went_down(KEY_ESCAPE),
      .r_pressed = letter_went_down(KEY_R),
      .g_down = letter_down(KEY_G),
      .left_pressed = left_button_went_down(),
      .mouse_world = GetScreenToWorld2D(GetMousePosition(), game.camera),
  };
}
