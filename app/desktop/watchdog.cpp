#include "app/desktop/watchdog.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/capture/recording_handover.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/shutdown_bound.h"

namespace {

// How long the watchdog rests between two looks at the bound.
constexpr int LOOK_EVERY_MILLISECONDS = 100;

// A request to quit that arrived (desktop_platform.h's watch_quit_requests):
// lock-free, so a signal handler may set it.
std::atomic<bool> quit_requested;

void watch() {
  bool request_seen = false;
  for (;;) {
    watchdog_wait(LOOK_EVERY_MILLISECONDS);
    if (quit_requested.load() && !request_seen) {
      request_seen = true;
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

void note_quit_request() { quit_requested.store(true); }

void start_watchdog() {
  watch_quit_requests();
  std::thread(watch).detach();
}
