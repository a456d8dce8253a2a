/*
 * Both waits share one loop that follows libwayland's order of prepare, flush, poll and read. The
 * round trip runs it with a flag that a wl_display_sync callback sets once the compositor has
 * handled the requests before it.
 */
#include "app/linux/wayland_wait.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>

namespace {

void on_sync_done(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }

const wl_callback_listener SYNC_LISTENER = {on_sync_done};

}  // namespace

bool wayland_dispatch_until(wl_display* display, const bool* done, std::chrono::steady_clock::time_point deadline) {
  bool failed = false;
  while (!*done && !failed) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    // The dispatch above may have run the listener that sets the flag; a poll now could sleep
    // until the deadline.
    if (*done) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      failed = true;
      break;
    }
    using std::chrono::milliseconds;
    // Rounds down: with 0.6 ms left the count is 0, and the wait ends without a poll.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable = {wl_display_get_fd(display), POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(display);
      // A signal only restarts the wait, with the time still left.
      failed = !(ready < 0 && errno == EINTR);
      continue;
    }
    failed = wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0;
  }
  return *done;
}

bool wayland_roundtrip_until(wl_display* display, std::chrono::steady_clock::time_point deadline) {
  bool synced = false;
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &SYNC_LISTENER, &synced);
  const bool answered = wayland_dispatch_until(display, &synced, deadline);
  // Needed after a timeout too: the listener's data points at `synced`, which dies on return.
  wl_callback_destroy(sync);
  return answered;
}
