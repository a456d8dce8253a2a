// The per-frame update: the three screens, the keys that move between them,
// starting and restarting runs, and the exit key that lets ESCAPE quit only
// from the menu. Input arrives as a plain snapshot and what must be done
// outside the rules (a sound, a new exit key) leaves as plain values.
#pragma once

#include <array>
#include <cstdint>

#include "game/board_cursor.h"
#include "game/merge.h"
#include "game/pad_direction.h"
#include "raylib.h"

// The frame's input, read once by the shell. "Pressed" means it went down
// during this frame; "down" means it is held now.
struct FrameInput {
  float dt;  // seconds since the previous frame
  bool space_pressed;
  bool escape_pressed;
  bool r_pressed;
  bool g_down;
  bool left_pressed;
  Vector2 mouse_world;  // the mouse through game.camera as it was drawn
  // Play without a mouse; nothing pressed unless given. The arrow keys (the
  // keypad's too), indexed by CursorStep: how many times each went down, or
  // repeated as the desktop repeats a held key, this frame.
  std::array<int64_t, CURSOR_STEP_COUNT> arrows = {};
  bool enter_pressed = false;  // Enter or the keypad's Enter, not with Alt (fullscreen)
  bool mouse_moved = false;
  Pads pads = {};
};

// What the frame's update asks of the shell, carried out right after it.
struct FrameEffects {
  MergeOutcome outcome;       // of this frame's click; NONE without one
  int64_t merge_sound_index;  // 0 to 2, drawn with a MERGED or LEVEL_UP outcome
  bool exit_key_changed;
  int exit_key;  // the key that closes the program from now on, KEY_NULL for none
  bool toggle_post_process = false;  // a pad's Back, as F4 is
};

// Play camera: world (0, 80), near the board's middle, at the window centre.
Camera2D camera_menu();
Camera2D camera_play();

// Hands a click's outcome to the shell, which voices it. The merge sound is
// drawn here rather than when it plays: on a level-up its draws follow the
// new level's, and they come before those of a restart by R in the same frame.
void record_outcome(MergeOutcome outcome, FrameEffects& effects);

void start_game(FrameEffects& effects);
void return_to_menu(FrameEffects& effects);
void enter_lost(FrameEffects& effects);

// One frame's update of the current screen.
FrameEffects update(const FrameInput& input);
