/*
 * Turns the pads' state into at most one cursor step a frame. The first connected pad holding a
 * direction wins, and follow_pad_direction compares it with the one kept in pad_repeat to tell a
 * new press from a hold. It has to run every frame, idle ones too, or a release goes unnoticed.
 */
#include "game/pad_direction.h"

#include <cmath>

#include "game/checked_index.h"

PadRepeat pad_repeat;

namespace {

// Indexed by CursorStep.
constexpr std::array<int64_t, CURSOR_STEP_COUNT> DPAD_BUTTONS = {
    GAMEPAD_BUTTON_LEFT_FACE_UP, GAMEPAD_BUTTON_LEFT_FACE_DOWN, GAMEPAD_BUTTON_LEFT_FACE_LEFT,
    GAMEPAD_BUTTON_LEFT_FACE_RIGHT};

int64_t stick_direction(Vector2 stick) {
  const float across = std::fabs(stick.x), along = std::fabs(stick.y);
  // A tie goes sideways: (0.6, 0.6) steps right. The dead zone tests one axis, so (0.45, 0.45)
  // gives nothing.
  if (across >= along) {
    if (across <= STICK_DEAD_ZONE) return NO_DIRECTION;
    return stick.x < 0 ? STEP_LEFT : STEP_RIGHT;
  }
  if (along <= STICK_DEAD_ZONE) return NO_DIRECTION;
  return stick.y < 0 ? STEP_UP : STEP_DOWN;
}

int64_t pad_direction(const PadInput& pad) {
  for (int64_t step = 0; step < CURSOR_STEP_COUNT; ++step) {
    if (at(pad.down, at(DPAD_BUTTONS, step))) return step;
  }
  return stick_direction(pad.stick);
}

}  // namespace

int64_t held_pad_direction(const Pads& pads) {
  for (const PadInput& pad : pads) {
    if (!pad.connected) continue;
    const int64_t direction = pad_direction(pad);
    if (direction != NO_DIRECTION) return direction;
  }
  return NO_DIRECTION;
}

bool pad_pressed(const Pads& pads, int64_t button) {
  for (const PadInput& pad : pads) {
    if (pad.connected && at(pad.pressed, button)) return true;
  }
  return false;
}

bool pad_down(const Pads& pads, int64_t button) {
  for (const PadInput& pad : pads) {
    if (pad.connected && at(pad.down, button)) return true;
  }
  return false;
}

// A zeroed direction would equal STEP_UP, and a first press up would pass for a hold.
void init_pad_repeat() { pad_repeat = PadRepeat{.direction = NO_DIRECTION, .held_for = 0, .repeats = 0}; }

int64_t follow_pad_direction(int64_t direction, float dt) {
  if (direction != pad_repeat.direction) {
    // Taken up, let go, or turned to another way: a fresh press.
    pad_repeat = PadRepeat{.direction = direction, .held_for = 0, .repeats = 0};
    return direction;
  }
  if (direction == NO_DIRECTION) return NO_DIRECTION;
  pad_repeat.held_for += dt;
  // Repeats fall due at 0.35 s, 0.475 s and so on. If a stall takes held_for to 0.8, repeats
  // becomes 1 + 3 = 4 and the next is due at 0.85.
  const float next = PAD_REPEAT_DELAY + static_cast<float>(pad_repeat.repeats) * PAD_REPEAT_INTERVAL;
  if (pad_repeat.held_for < next) return NO_DIRECTION;
  // Repeats the frame spanned beyond this one are skipped, not made up.
  pad_repeat.repeats = 1 + static_cast<int64_t>((pad_repeat.held_for - PAD_REPEAT_DELAY) / PAD_REPEAT_INTERVAL);
  return direction;
}
