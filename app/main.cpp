// Orvanel's process entry. It takes no arguments, reads no environment and
// opens no file: everything the game needs is compiled in.
#include "app/frame_loop.h"
#include "app/frame_scratch.h"

int main() {
  init_globals();
  if (!start_up()) return 1;
  while (!window_should_close()) run_frame();
  shut_down();
  release_frame_scratch();
  return 0;
}
