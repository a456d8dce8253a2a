#include "app/desktop/watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/capture/screen_capture.h"
#include "app/desktop/display_loss.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the main thread is, as far as the recording is concerned.
enum MainThreadPlace { MAIN_RUNNING, MAIN_PRESENTING, RECORDING_TAKEN };

// SDL's handler for a signal that asks the game to quit, which ours calls.
struct PassedOn {
  int number;
  struct sigaction sdl;
};

struct ShutdownGuard {
  std::mutex lock;  // guards the four fields below
  bool bounded;
  Clock::time_point deadline;
  int status;
  const char* why;
  std::atomic<int> quit_signal;  // a SIGINT or SIGTERM that arrived, 0 if none
  std::atomic<int> main_place;   // MainThreadPlace
  std::array<PassedOn, 2> passed_on;
};

ShutdownGuard guard;

// Async-signal-safe: a store to a lock-free atomic, then SDL's own handler,
// which asks the main loop to end. SDL's handler puts itself back in place
// of ours as it runs; the first signal is the one that counts, as from
// then on the process ends in bounded time.
void note_quit_signal(int number) {
  guard.quit_signal.store(number);
  for (const PassedOn& passed : guard.passed_on) {
    if (passed.number != number) continue;
    if (passed.sdl.sa_flags & SA_SIGINFO) {
      if (passed.sdl.sa_sigaction) passed.sdl.sa_sigaction(number, nullptr, nullptr);
    } else if (passed.sdl.sa_handler != SIG_DFL && passed.sdl.sa_handler != SIG_IGN) {
      passed.sdl.sa_handler(number);
    }
  }
}

void wrap_quit_signal(PassedOn& passed) {
  struct sigaction current = {};
  sigaction(passed.number, nullptr, &current);
  // Without SDL's handler the signal's default action ends the process,
  // which needs no watching.
  if (!(current.sa_flags & SA_SIGINFO) && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)) return;
  passed.sdl = current;
  struct sigaction ours = {};
  ours.sa_handler = note_quit_signal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART;
  sigaction(passed.number, &ours, nullptr);
}

void end_now() {
  int status;
  const char* why;
  {
    std::lock_guard<std::mutex> hold(guard.lock);
    status = guard.status;
    why = guard.why;
  }
  if (why) std::fprintf(stderr, "orvanel: %s\n", why);
  // The main thread is held inside the library with the recording whole:
  // finish it here, since nobody else will. Elsewhere it may be halfway
  // through a frame of it, and the recording is left as it is.
  int place = MAIN_PRESENTING;
  if (guard.main_place.compare_exchange_strong(place, RECORDING_TAKEN)) finish_screen_capture();
  _exit(status);
}

// The display is gone. A main thread inside the library's end of drawing
// may never come back (a compositor's death can leave it spinning in the
// title bar's plugin), and it has nothing of ours to finish there but the
// recording: end the game now rather than let it spin until the deadline.
void end_if_main_thread_held() {
  int place = MAIN_PRESENTING;
  if (!guard.main_place.compare_exchange_strong(place, RECORDING_TAKEN)) return;
  finish_screen_capture();
  _exit(EXIT_FAILURE);
}

bool past_deadline() {
  std::lock_guard<std::mutex> hold(guard.lock);
  return guard.bounded && Clock::now() >= guard.deadline;
}

void watch() {
  bool signal_seen = false;
  for (;;) {
    // Sleeps on the display's connection, so a broken one is seen at once.
    if (wait_for_display_loss(100) && display_lost()) end_if_main_thread_held();
    const int number = guard.quit_signal.load();
    if (number && !signal_seen) {
      signal_seen = true;
      bound_shutdown(0, SHUTDOWN_BOUND_SECONDS, "the game did not end in time after a signal to quit; ending it now");
    }
    if (past_deadline()) end_now();
  }
}

}  // namespace

void start_watchdog() {
  guard.passed_on = {{{SIGINT, {}}, {SIGTERM, {}}}};
  for (PassedOn& passed : guard.passed_on) wrap_quit_signal(passed);
  std::thread(watch).detach();
}

void bound_shutdown(int status, double seconds, const char* why) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::lock_guard<std::mutex> hold(guard.lock);
  if (guard.bounded && guard.deadline <= deadline) return;
  guard.bounded = true;
  guard.deadline = deadline;
  guard.status = status;
  guard.why = why;
}

void enter_presenting() { guard.main_place.store(MAIN_PRESENTING); }

void leave_presenting() {
  int expected = MAIN_PRESENTING;
  if (guard.main_place.compare_exchange_strong(expected, MAIN_RUNNING)) return;
  // The watchdog took the recording and is ending the process: the main
  // thread must touch nothing more.
  for (;;) pause();
}

bool take_over_recording() {
  int place = guard.main_place.load();
  while (place != RECORDING_TAKEN) {
    if (guard.main_place.compare_exchange_weak(place, RECORDING_TAKEN)) return true;
  }
  return false;
}
