#include "app/desktop/watchdog.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/capture/recording_handover.h"
#include "app/linux/display_loss.h"
#include "app/desktop/shutdown_bound.h"

namespace {

// SDL's handler for a signal that asks the game to quit, which ours calls.
struct PassedOn {
  int number;
  struct sigaction sdl;
};

struct Watchdog {
  std::atomic<int> quit_signal;  // a SIGINT or SIGTERM that arrived, 0 if none
  std::array<PassedOn, 2> passed_on;
};

Watchdog watchdog;

// Async-signal-safe: a store to a lock-free atomic, then SDL's own handler,
// which asks the main loop to end. SDL's handler puts itself back in place
// of ours as it runs; the first signal is the one that counts, as from
// then on the process ends in bounded time.
void note_quit_signal(int number) {
  watchdog.quit_signal.store(number);
  for (const PassedOn& passed : watchdog.passed_on) {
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

void watch() {
  bool signal_seen = false;
  for (;;) {
    // Sleeps on the display's connection, so a broken one is seen at once.
    // A main thread inside the library's end of drawing may then never come
    // back (a compositor's death can leave it spinning in the title bar's
    // plugin), and it has nothing of ours to finish there but the
    // recording: the game ends now rather than spin until the deadline.
    if (wait_for_display_loss(100) && display_lost()) end_process_if_main_thread_held(EXIT_FAILURE);
    const int number = watchdog.quit_signal.load();
    if (number && !signal_seen) {
      signal_seen = true;
      // A main thread that got to the shutdown and is saving a recording
      // keeps the game for as long as that save moves.
      bound_stalled_shutdown(0, "the game did not end in time after a signal to quit; ending it now");
    }
    int status = 0;
    const char* why = nullptr;
    if (shutdown_overdue(&status, &why)) {
      if (why) std::fprintf(stderr, "orvanel: %s\n", why);
      end_process_from_another_thread(status);
    }
  }
}

}  // namespace

void start_watchdog() {
  watchdog.passed_on = {{{SIGINT, {}}, {SIGTERM, {}}}};
  for (PassedOn& passed : watchdog.passed_on) wrap_quit_signal(passed);
  std::thread(watch).detach();
}
