// Waiting on a Wayland connection of the game's own, never for ever: a
// compositor that is stopped, or too busy to answer, must not hold up the
// start.
#pragma once

#include <chrono>

struct wl_display;

// Reads and dispatches the connection's events until `*done` is set by one
// of their listeners; false at `deadline` or on a broken connection.
bool wayland_dispatch_until(wl_display* display, const bool* done, std::chrono::steady_clock::time_point deadline);

// wl_display_roundtrip, giving up at `deadline`: every request sent so far
// has been answered.
bool wayland_roundtrip_until(wl_display* display, std::chrono::steady_clock::time_point deadline);
