// Keeps the game playing through the loss of its sound device (the sound
// server killed or restarted, its last output removed) and brings the sound
// back once a device answers again, without a restart. Also defines
// sound_is_on (app/platform.h): false while the device is lost.
#pragma once

// After the device opened at start-up: from now on the mixer is watched.
void watch_audio_mixer();

// Every frame: notices a device that stopped taking sound, says so in one
// line, and lets a thread of its own close it and open one again.
void keep_audio_device();

// At shutdown: closes a working device; one being recovered is left to the
// end of the process.
void close_kept_audio_device();

inline constexpr const char* SOUND_LOST_LINE =
    "orvanel: the sound device went away; playing on without sound until one is back";
