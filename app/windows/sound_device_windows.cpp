// The sound device on Windows, through the audio layer's WASAPI: Windows'
// shared audio engine asks a working stream for sound at every period,
// whatever its output does (a stream is never held there as a suspended
// sink is on Linux), and WASAPI itself never prints a word.
#include "app/desktop/desktop_platform.h"
#include "raylib.h"

bool open_audio_device_quietly() {
  InitAudioDevice();
  return IsAudioDeviceReady();
}

// The mixer waits for the device's next request on an event that the audio
// layer sets as it stops the device, so the close wakes it itself; the
// wait is built short (scripts/setup_windows.sh) for a device that stopped
// asking.
void close_audio_device_waking_mixer() { CloseAudioDevice(); }

// A mixer that stayed quiet has lost its endpoint (unplugged, disabled, its
// driver gone) or was stopped by the audio layer on its way to another
// one: either way a device opened again plays on the default output, or,
// where there is none yet, a later try does.
StreamVerdict ask_about_quiet_stream(const std::atomic<bool>&) { return STREAM_GONE; }
