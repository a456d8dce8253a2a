// The audio library neither tells the game that its device stopped nor lets
// it reach the device's record, so the game watches the mixer instead: the
// library mixes, on a thread of its own, whenever the device wants sound,
// and a device that wants none for a while is gone. That thread is then
// asleep in the sound server's poll, which nothing will wake again, and the
// library's close waits for it forever; so the device is closed on a
// thread of ours while the sleeper is woken by a signal, which ends its
// poll. The loaded music and sounds stay valid throughout: the library keeps
// them in its own list across a close and a new open, and the mixer picks
// them up from where they were.
#include "app/desktop/audio_recovery.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/desktop/audio_device.h"
#include "app/platform.h"
#include "raylib.h"

namespace {

using Clock = std::chrono::steady_clock;

enum AudioHealth { AUDIO_ABSENT, AUDIO_PLAYING, AUDIO_RECOVERING };

// How long the mixer may rest before its device counts as gone: in seconds
// and in frames both, so a game that was stopped (a suspended machine, a
// debugger) is not taken for one that lost its device when it resumes.
constexpr double SILENT_SECONDS = 1.5;
constexpr int SILENT_FRAMES = 60;
constexpr auto REOPEN_INTERVAL = std::chrono::milliseconds(1000);
constexpr auto WAKE_INTERVAL = std::chrono::milliseconds(20);
// A reopened device has to play about a second of sound before the loss
// counts as over: one that mixes a little and stops again (a server still
// coming up, or going down) is the same loss going on, told once already.
constexpr unsigned long SOUND_BACK_FRAMES = 48000;

struct MixerPulse {
  std::atomic<unsigned long> mixes;   // times the library's mixer has run
  std::atomic<unsigned long> frames;  // sample frames it has mixed
  std::atomic<pid_t> thread;         // the kernel's id of its thread
};

struct AudioWatch {
  std::atomic<int> health;   // AudioHealth; the recovering thread sets it back to AUDIO_PLAYING
  std::atomic<bool> ending;  // shutdown began: open nothing more
  AudioHealth health_seen;   // the main thread's last look
  bool announced;            // the loss was told and the sound is not back since
  unsigned long frames_at_open;  // mixer.frames when the device last (re)opened
  unsigned long mixes_seen;
  int silent_frames;
  Clock::time_point silent_since;
};

MixerPulse mixer;
AudioWatch audio_watch;

int wake_signal() { return SIGRTMIN + 2; }

void wake_nothing(int) {}

// Runs on the mixer's thread after each mix.
void note_mix(void*, unsigned int frames) {
  mixer.thread.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_relaxed);
  mixer.mixes.fetch_add(1, std::memory_order_relaxed);
  mixer.frames.fetch_add(frames, std::memory_order_relaxed);
}

void start_listening() {
  audio_watch.mixes_seen = mixer.mixes.load();
  audio_watch.silent_frames = 0;
  audio_watch.silent_since = Clock::now();
}

// Closes the device while waking the mixer's thread every few milliseconds
// until the close is done: a wake-up that comes before the thread is in its
// poll is lost, so one is not enough.
void close_device_waking_mixer() {
  const pid_t thread = mixer.thread.load();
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
  mixer.thread.store(0);
}

void recover() {
  close_device_waking_mixer();
  while (!audio_watch.ending.load()) {
    std::this_thread::sleep_for(REOPEN_INTERVAL);
    if (audio_watch.ending.load()) return;
    if (open_audio_device_quietly()) {
      audio_watch.health.store(AUDIO_PLAYING);
      return;
    }
  }
}

}  // namespace

void watch_audio_mixer() {
  if (!IsAudioDeviceReady()) return;
  struct sigaction wake = {};
  wake.sa_handler = wake_nothing;
  sigemptyset(&wake.sa_mask);
  sigaction(wake_signal(), &wake, nullptr);
  // The library keeps its mixed processors across a close and a new open.
  AttachAudioMixedProcessor(note_mix);
  audio_watch.health.store(AUDIO_PLAYING);
  audio_watch.health_seen = AUDIO_PLAYING;
  start_listening();
}

void keep_audio_device() {
  const auto health = static_cast<AudioHealth>(audio_watch.health.load());
  if (health != AUDIO_PLAYING) {
    audio_watch.health_seen = health;
    return;
  }
  if (audio_watch.health_seen != AUDIO_PLAYING) {  // a device is back
    audio_watch.frames_at_open = mixer.frames.load();
    start_listening();
  }
  audio_watch.health_seen = AUDIO_PLAYING;
  const unsigned long mixes = mixer.mixes.load();
  if (mixes != audio_watch.mixes_seen) {
    if (mixer.frames.load() - audio_watch.frames_at_open >= SOUND_BACK_FRAMES) audio_watch.announced = false;
    start_listening();
    return;
  }
  ++audio_watch.silent_frames;
  const std::chrono::duration<double> silent = Clock::now() - audio_watch.silent_since;
  if (audio_watch.silent_frames < SILENT_FRAMES || silent.count() < SILENT_SECONDS) return;
  if (!audio_watch.announced) std::fprintf(stderr, "%s\n", SOUND_LOST_LINE);
  audio_watch.announced = true;
  audio_watch.health.store(AUDIO_RECOVERING);
  audio_watch.health_seen = AUDIO_RECOVERING;
  std::thread(recover).detach();
}

bool sound_is_on() { return audio_watch.health.load() == AUDIO_PLAYING && IsAudioDeviceReady(); }

void close_kept_audio_device() {
  audio_watch.ending.store(true);
  // A device lost since the last look is closed the same way, so waking
  // its mixer is no harm to one that works: its poll just returns early.
  if (audio_watch.health.exchange(AUDIO_ABSENT) == AUDIO_PLAYING && IsAudioDeviceReady()) close_device_waking_mixer();
}
