// The audio library neither tells the game what became of its device nor
// lets it reach the device's record, so the game watches the mixer instead:
// the library mixes, on a thread of its own, whenever the device wants
// sound. A mixer that rests is not yet a lost device, though: a device still
// waking up (a Bluetooth headset, a server that has just started) and a sink
// the server suspended rest it as well, and come back by themselves. So a
// helper thread asks the sound system about the game's stream
// (desktop_platform.h: on Linux the sound server, whether it still has the
// stream), and only a stream it no longer has (or a server that no longer
// answers) counts as lost.
//
// A lost device's mixing thread may be asleep in a wait that nothing will
// end again (on Linux the server's poll, and the library's close waits for
// it forever), so the device is closed on the helper thread, the desktop's
// own way (desktop_platform.h). The loaded music and sounds stay valid
// throughout: the library keeps them in its own list across a close and a
// new open, and the mixer picks them up from where they were. They were
// converted for the device's sample rate, which the library is built to
// fix, so a device that comes back at another rate plays them at their
// pitch all the same.
#include "app/desktop/audio_recovery.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/desktop/desktop_platform.h"
#include "app/platform.h"
#include "raylib.h"

namespace {

using Clock = std::chrono::steady_clock;

enum AudioHealth { AUDIO_ABSENT, AUDIO_PLAYING, AUDIO_RECOVERING };

// How long the mixer may rest before the server is asked about it: in
// seconds and in frames both, so a game that was stopped (a suspended
// machine, a debugger) does not ask the moment it resumes.
constexpr double SILENT_SECONDS = 1.5;
constexpr int SILENT_FRAMES = 60;
constexpr auto REOPEN_INTERVAL = std::chrono::milliseconds(1000);
constexpr auto ENDING_CHECK = std::chrono::milliseconds(20);
// A reopened device has to play about a second of sound before the loss
// counts as over: one that mixes a little and stops again (a server still
// coming up, or going down) is the same loss going on, told once already.
constexpr unsigned long SOUND_BACK_FRAMES = 48000;

struct MixerPulse {
  std::atomic<unsigned long> mixes;   // times the library's mixer has run
  std::atomic<unsigned long> frames;  // sample frames it has mixed
};

// The one helper thread: it asks the server, or closes the device and opens
// one again. Only the main thread starts and joins it.
enum HelperJob { HELPER_IDLE, HELPER_ASKING, HELPER_RECOVERING };

struct AudioWatch {
  std::atomic<int> health;    // AudioHealth; the helper sets AUDIO_RECOVERING back to AUDIO_PLAYING
  std::atomic<bool> ending;   // shutdown began: open nothing more, ask nothing more
  std::thread helper;
  HelperJob job;
  std::atomic<bool> helper_done;
  std::atomic<int> verdict;       // StreamVerdict, once helper_done after HELPER_ASKING
  unsigned long mixes_at_question;
  AudioHealth health_seen;    // the main thread's last look
  bool announced;             // the loss was told and the sound is not back since
  unsigned long frames_at_open;  // mixer.frames when the device last (re)opened
  unsigned long mixes_seen;
  int silent_frames;
  Clock::time_point silent_since;
};

MixerPulse mixer;
AudioWatch audio_watch;

// Runs on the mixer's thread after each mix.
void note_mix(void*, unsigned int frames) {
  mixer.mixes.fetch_add(1, std::memory_order_relaxed);
  mixer.frames.fetch_add(frames, std::memory_order_relaxed);
}

void start_listening() {
  audio_watch.mixes_seen = mixer.mixes.load();
  audio_watch.silent_frames = 0;
  audio_watch.silent_since = Clock::now();
}

void ask() {
  audio_watch.verdict.store(ask_about_quiet_stream(audio_watch.ending));
  audio_watch.helper_done.store(true);
}

// A reopened device counts as playing only while the game is not ending:
// shutdown, which joins this thread, closes whatever it left open.
void recover() {
  close_audio_device_waking_mixer();
  while (!audio_watch.ending.load()) {
    for (auto waited = Clock::duration::zero(); waited < REOPEN_INTERVAL && !audio_watch.ending.load();
         waited += ENDING_CHECK) {
      std::this_thread::sleep_for(ENDING_CHECK);
    }
    if (audio_watch.ending.load()) break;
    if (open_audio_device_quietly()) {
      int recovering = AUDIO_RECOVERING;
      audio_watch.health.compare_exchange_strong(recovering, AUDIO_PLAYING);
      break;
    }
  }
  audio_watch.helper_done.store(true);
}

void start_helper(HelperJob job, void (*work)()) {
  audio_watch.job = job;
  audio_watch.helper_done.store(false);
  audio_watch.helper = std::thread(work);
}

void join_finished_helper() {
  if (audio_watch.job == HELPER_IDLE || !audio_watch.helper_done.load()) return;
  audio_watch.helper.join();
  const HelperJob job = audio_watch.job;
  audio_watch.job = HELPER_IDLE;
  if (job != HELPER_ASKING) return;
  // A mixer that ran again meanwhile answered the question itself.
  if (audio_watch.verdict.load() == STREAM_GONE && mixer.mixes.load() == audio_watch.mixes_at_question) {
    if (!audio_watch.announced) std::fprintf(stderr, "%s\n", SOUND_LOST_LINE);
    audio_watch.announced = true;
    audio_watch.health.store(AUDIO_RECOVERING);
    audio_watch.health_seen = AUDIO_RECOVERING;
    start_helper(HELPER_RECOVERING, recover);
    return;
  }
  // Held or not started yet: it comes back by itself; ask again after
  // another quiet spell.
  start_listening();
}

}  // namespace

void watch_audio_mixer() {
  if (!IsAudioDeviceReady()) return;
  // The library keeps its mixed processors across a close and a new open.
  AttachAudioMixedProcessor(note_mix);
  audio_watch.health.store(AUDIO_PLAYING);
  audio_watch.health_seen = AUDIO_PLAYING;
  start_listening();
}

void keep_audio_device() {
  join_finished_helper();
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
  if (audio_watch.job != HELPER_IDLE) return;
  ++audio_watch.silent_frames;
  const std::chrono::duration<double> silent = Clock::now() - audio_watch.silent_since;
  if (audio_watch.silent_frames < SILENT_FRAMES || silent.count() < SILENT_SECONDS) return;
  audio_watch.mixes_at_question = mixes;
  start_helper(HELPER_ASKING, ask);
}

bool sound_is_on() { return audio_watch.health.load() == AUDIO_PLAYING && IsAudioDeviceReady(); }

// The helper is stopped and joined before anything is closed: a reopen it
// finishes late can no longer leave a device behind, nor mark one playing
// after this. The shutdown's time bound covers a helper that the server
// keeps inside the library's open or close.
void close_kept_audio_device() {
  audio_watch.ending.store(true);
  if (audio_watch.job != HELPER_IDLE) {
    audio_watch.helper.join();
    audio_watch.job = HELPER_IDLE;
  }
  // A device lost since the last look is closed the same way, so waking
  // its mixer is no harm to one that works: its poll just returns early.
  audio_watch.health.store(AUDIO_ABSENT);
  if (IsAudioDeviceReady()) close_audio_device_waking_mixer();
}
