// Gamepads as the rules read them: each pad's buttons and left stick as the
// shell found them this frame, the direction they hold (D-pad, or the stick
// past its dead zone), and the steps a held direction makes, repeating as a
// held key does.
#pragma once

#include <array>
#include <cstdint>

#include "game/board_cursor.h"
#include "raylib.h"

// As many pads as the library keeps; every one drives the same cursor.
inline constexpr int64_t MAX_PADS = 4;
// The library's button codes (GAMEPAD_BUTTON_...), 0 to RIGHT_THUMB.
inline constexpr int64_t PAD_BUTTON_COUNT = GAMEPAD_BUTTON_RIGHT_THUMB + 1;

// The stick must go past half its travel: a worn stick resting off centre,
// or a thumb resting on it, moves nothing.
inline constexpr float STICK_DEAD_ZONE = 0.5f;
// A held direction repeats after this long, then at this interval (about
// eight a second), seconds.
inline constexpr float PAD_REPEAT_DELAY = 0.35f;
inline constexpr float PAD_REPEAT_INTERVAL = 0.125f;

struct PadInput {
  bool connected;
  std::array<bool, PAD_BUTTON_COUNT> pressed;  // went down this frame
  std::array<bool, PAD_BUTTON_COUNT> down;     // held now
  Vector2 stick;  // the left stick, -1 to 1 each way, y growing downwards
};

using Pads = std::array<PadInput, MAX_PADS>;

inline constexpr int64_t NO_DIRECTION = -1;

// The direction the pads hold now, a CursorStep or NO_DIRECTION: the first
// pad that holds one, its D-pad before its stick, and of the stick only
// the axis it is pushed furthest along.
int64_t held_pad_direction(const Pads& pads);

// True if any pad pressed `button` this frame / holds it now.
bool pad_pressed(const Pads& pads, int64_t button);
bool pad_down(const Pads& pads, int64_t button);

// A held direction over time: which, for how long, and how many repeats
// it has made.
struct PadRepeat {
  int64_t direction;  // a CursorStep or NO_DIRECTION
  float held_for;     // seconds
  int64_t repeats;
};

extern PadRepeat pad_repeat;

void init_pad_repeat();

// Follows the held direction through a frame of dt seconds and returns the
// step it makes in that frame, or NO_DIRECTION: one when a direction is
// taken up, then one at each repeat. A slow frame makes one step, not all
// the repeats it spanned, so a stall never throws the cursor to the edge.
int64_t follow_pad_direction(int64_t direction, float dt);
