// Orvanel's process entry. It takes no arguments and opens no file of its
// own: everything the game needs is compiled in. Of the environment it reads
// only DISPLAY and WAYLAND_DISPLAY, to pick the window system the desktop
// runs (where both are set, asking the Wayland compositor whether its
// outputs are scaled), and it sets the two variables through which SDL names
// the window's class; the libraries it uses read their own settings as usual.
#include "app/frame_loop.h"
#include "app/frame_scratch.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

int main() {
  init_globals();
  if (!start_up()) return 1;
#if defined(__EMSCRIPTEN__)
  // The browser runs the frame on each of its animation frames for as long
  // as the page is open. A page cannot close its tab, so nothing ends the
  // loop, and this call never returns.
  emscripten_set_main_loop(run_frame, 0, true);
  return 0;
#else
  while (!window_should_close()) run_frame();
  const int status = shut_down();
  release_frame_scratch();
  return status;
#endif
}
