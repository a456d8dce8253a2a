#include "app/linux/audio_device.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A thread starts with the name of the thread that made it, so the one the
// audio layer starts while the opening thread wears this name can be told
// from every other thread of the game.
constexpr const char* OPENING_NAME = "orvanel sound";

// Written by whichever thread opens the device, read by whichever closes it.
std::atomic<pid_t> mixer_thread = 0;

pid_t thread_named(const char* name, pid_t except) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  pid_t found = 0;
  while (const dirent* task = readdir(tasks)) {
    const pid_t id = static_cast<pid_t>(std::atoi(task->d_name));
    if (id <= 0 || id == except) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", static_cast<int>(id));
    FILE* file = std::fopen(path, "re");
    if (!file) continue;
    char comm[32] = {};
    const bool read = std::fgets(comm, sizeof comm, file) != nullptr;
    std::fclose(file);
    comm[std::strcspn(comm, "\n")] = '\0';
    if (read && std::strcmp(comm, name) == 0) {
      found = id;
      break;
    }
  }
  closedir(tasks);
  return found;
}

// Opens the device and finds its mixing thread, so that closing a device
// which never mixed can still wake that thread.
void open_naming_mixer() {
  char own_name[32] = {};
  prctl(PR_GET_NAME, own_name);
  prctl(PR_SET_NAME, OPENING_NAME);
  InitAudioDevice();
  prctl(PR_SET_NAME, own_name);
  mixer_thread = IsAudioDeviceReady() ? thread_named(OPENING_NAME, static_cast<pid_t>(syscall(SYS_gettid))) : 0;
}

}  // namespace

pid_t audio_mixer_thread() { return mixer_thread.load(); }

bool open_audio_device_quietly() {
  static const SetAlsaErrorHandler set_handler = alsa_error_handler_setter();
  if (set_handler) set_handler(ignore_alsa_error);
  open_naming_mixer();
  // Later errors, a device lost during play say, are libasound's to report.
  if (set_handler) set_handler(nullptr);
  return IsAudioDeviceReady();
}
