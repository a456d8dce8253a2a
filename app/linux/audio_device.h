// Opens the audio device. Where there is none, the audio layer's probe makes
// libasound print a screenful of errors that look like a crash, though the
// game then simply plays silently; the probe runs with them held back, and
// one line (NO_AUDIO_DEVICE_LINE, which open_audio_device prints) says what
// it means.
#pragma once

#include <sys/types.h>

// Opens the device and says nothing either way; true if there is one. At
// start-up, and for trying again after a device was lost.
bool open_audio_device_quietly();

// The kernel's id of the thread the audio layer mixes on, found as the
// device opened (before it mixed anything); 0 if it was not found.
pid_t audio_mixer_thread();

inline constexpr const char* NO_AUDIO_DEVICE_LINE = "orvanel: no audio device found; playing without sound";
