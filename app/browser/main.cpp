// Orvanel's entry in a web page. It takes no arguments and opens no file of
// its own: everything the game needs is compiled into the module.
#include <emscripten/emscripten.h>

#include "app/frame_loop.h"

int main() {
  init_globals();
  if (!start_up()) return 1;
  // The browser runs the frame on each of its animation frames for as long
  // as the page is open. A page cannot close its tab, so nothing ends the
  // loop, and this call never returns.
  emscripten_set_main_loop(run_frame, 0, true);
  return 0;
}
