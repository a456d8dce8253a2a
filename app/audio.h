// The music that plays for the whole life of the program, and the short
// sounds that mark a merge or a lost run. Without an audio device every call
// here is a no-op and the game plays silently.
#pragma once

#include "game/screen_flow.h"

inline constexpr float MUSIC_VOLUME = 0.2f;

// Opens the music from the embedded Ogg bytes, at its start, at MUSIC_VOLUME,
// and decodes the whole track (42.6 s, 3.8 MB of 16-bit mono at 44.1 kHz)
// for the audio layer's mixer to feed the stream from, on its own thread:
// the music then plays on through any frame that comes late.
void load_music();

// Every frame: keeps the music playing, restarting it if it stopped. Only a
// track that could not be decoded at start-up is fed from here.
void update_music();

// While `resting`, the music is paused where it is and no frame starts it
// again; after, it goes on from there. For a page whose tab is hidden: the
// browser runs none of the game's frames then, and the player is away.
void rest_music(bool resting);

// Voices a click's outcome: the loss sound for OVERSHOOT, merge sound
// `merge_sound_index` (the rules' random choice) for MERGED and LEVEL_UP,
// nothing for NONE.
void play_outcome_sound(MergeOutcome outcome, int64_t merge_sound_index);
