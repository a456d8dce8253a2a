// Orvanel's process entry on the desktop, Linux's and Windows' alike. It
// takes no arguments and opens no file of its own: everything the game
// needs is compiled in. On Linux, of the environment it reads only
// DISPLAY, WAYLAND_DISPLAY and WAYLAND_SOCKET, to pick the window system the
// desktop runs (where both are named, asking the Wayland compositor whether
// its outputs are scaled, unless a launcher handed over its connection)
// and, on Wayland, to ask the compositor how much room it gives a window
// (again unless the connection was handed over), and it sets the two
// variables through which SDL names the window's class; Windows reads
// nothing. The libraries it uses read their own settings as usual.
#include "app/desktop/desktop_loop.h"
#include "app/frame_loop.h"
#include "app/frame_scratch.h"

int main() {
  init_globals();
  if (!start_up()) return 1;
  while (!window_should_close()) run_frame();
  // Bounded from its first step: whatever keeps the recording's saving, the
  // sound device or the window, the watchdog ends the process in time.
  shut_down();
  release_frame_scratch();
  return exit_status();
}
