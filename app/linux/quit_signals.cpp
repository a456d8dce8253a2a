// SIGINT and SIGTERM, the requests to quit a Linux program gets (Ctrl+C in
// a terminal, a desktop ending the session, `kill`). SDL's own handlers turn
// them into the quit event the frame loop ends on; ours, in front of them,
// also notes the request for the watchdog, so that a main thread that never
// gets back to the loop still ends the game in time.
#include <signal.h>

#include <array>
#include <atomic>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/watchdog.h"

namespace {

// SDL's handler for a signal that asks the game to quit, which ours calls.
struct PassedOn {
  int number;
  struct sigaction sdl;
};

std::array<PassedOn, 2> passed_on;

// Async-signal-safe: a store to a lock-free atomic, then SDL's own handler,
// which asks the main loop to end. SDL's handler puts itself back in place
// of ours as it runs; the first signal is the one that counts, as from
// then on the process ends in bounded time.
void note_quit_signal(int number) {
  note_quit_request();
  for (const PassedOn& passed : passed_on) {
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

}  // namespace

void watch_quit_requests() {
  passed_on = {{{SIGINT, {}}, {SIGTERM, {}}}};
  for (PassedOn& passed : passed_on) wrap_quit_signal(passed);
}
