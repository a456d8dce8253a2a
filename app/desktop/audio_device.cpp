#include "app/desktop/audio_device.h"

#include <dlfcn.h>

#include "raylib.h"

namespace {

// libasound's error printer, as its snd_lib_error_set_handler takes it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// The audio layer loads libasound at run time, so the game does the same
// rather than link it: the handler is set on the very library the probe
// uses, and a machine without libasound simply gets no handler. The library
// stays loaded, so the handler cannot outlive it.
SetAlsaErrorHandler alsa_error_handler_setter() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return nullptr;
  return reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
}

}  // namespace

bool open_audio_device_quietly() {
  static const SetAlsaErrorHandler set_handler = alsa_error_handler_setter();
  if (set_handler) set_handler(ignore_alsa_error);
  InitAudioDevice();
  // Later errors, a device lost during play say, are libasound's to report.
  if (set_handler) set_handler(nullptr);
  return IsAudioDeviceReady();
}
