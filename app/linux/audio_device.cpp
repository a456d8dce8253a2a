// The sound device on Linux (desktop_platform.h's sound hooks). Where there
// is none, the audio layer's probe makes libasound print a screenful of
// errors that look like a crash, though the game then simply plays
// silently; the probe runs with them held back, and one line
// (NO_AUDIO_DEVICE_LINE, which open_audio_device prints) says what it
// means. The device's mixing thread is known from the start, so that after
// a loss the device is closed while that thread is woken from the server's
// poll.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/desktop/desktop_platform.h"
#include "app/linux/sound_server_probe.h"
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

constexpr auto WAKE_INTERVAL = std::chrono::milliseconds(20);

// Written by whichever thread opens the device, read by whichever closes it.
std::atomic<pid_t> mixer_thread = 0;
// The kernel's id of the thread that last mixed, from the mixer itself.
std::atomic<pid_t> mixing_thread = 0;

int wake_signal() { return SIGRTMIN + 2; }

void wake_nothing(int) {}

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

// Runs on the mixer's thread after each mix.
void note_mixing_thread(void*, unsigned int) {
  mixing_thread.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_relaxed);
}

// Once, when a device first opens: the wake-up signal does nothing but end
// the poll it arrives in, and the mixer tells which thread it runs on. The
// library keeps its mixed processors across a close and a new open.
void prepare_for_waking_mixer() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  struct sigaction wake = {};
  wake.sa_handler = wake_nothing;
  sigemptyset(&wake.sa_mask);
  sigaction(wake_signal(), &wake, nullptr);
  AttachAudioMixedProcessor(note_mixing_thread);
}

}  // namespace

bool open_audio_device_quietly() {
  static const SetAlsaErrorHandler set_handler = alsa_error_handler_setter();
  if (set_handler) set_handler(ignore_alsa_error);
  open_naming_mixer();
  // Later errors, a device lost during play say, are libasound's to report.
  if (set_handler) set_handler(nullptr);
  if (IsAudioDeviceReady()) prepare_for_waking_mixer();
  return IsAudioDeviceReady();
}

// Closes the device while waking the mixer's thread every few milliseconds
// until the close is done: a wake-up that comes before the thread is in its
// poll is lost, so one is not enough. The thread is known from the open,
// so a device that never mixed is woken as well.
void close_audio_device_waking_mixer() {
  pid_t thread = mixer_thread.load();
  if (thread <= 0) thread = mixing_thread.load();
  std::atomic<bool> closed = false;
  std::thread waker([&closed, thread] {
    while (!closed.load()) {
      if (thread > 0) syscall(SYS_tgkill, getpid(), thread, wake_signal());
      std::this_thread::sleep_for(WAKE_INTERVAL);
    }
  });
  CloseAudioDevice();
  closed.store(true);
  waker.join();
  mixing_thread.store(0);
}

StreamVerdict ask_about_quiet_stream(const std::atomic<bool>& give_up) { return ask_sound_server(give_up); }
