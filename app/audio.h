// The music that plays for the whole life of the program, and the short
// sounds that mark a merge or a lost run. Without an audio device every call
// here is a no-op and the game plays silently.
#pragma once

#include "game/screen_flow.h"

inline constexpr float MUSIC_VOLUME = 0.2f;

// Opens the music from the embedded Ogg bytes, at its start, at MUSIC_VOLUME.
void load_music();

// Every frame: restarts the music if it stopped, then feeds its stream.
void update_music();

// Voices a click's outcome: the loss sound for OVERSHOOT, merge sound
// `merge_sound_index` (the rules' random choice) for MERGED and LEVEL_UP,
// nothing for NONE.
void play_outcome_sound(MergeOutcome outcome, int64_t merge_sound_index);
