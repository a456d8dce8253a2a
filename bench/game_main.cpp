// The game as app/main.cpp runs it, with the frame-rate cap and the number
// of frames taken from the command line (--fps 0 for uncapped), reporting
// when its first frame was presented and how many frames a second it ran.
#include "app/app_state.h"
#include "app/frame_loop.h"
#include "app/frame_scratch.h"
#include "bench/bench_args.h"

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  init_globals();
  app.target_fps = args.fps;
  if (!start_up()) return 1;
  const double start = now_seconds(CLOCK_MONOTONIC);
  int64_t frames = 0;
  while (!window_should_close() && (args.frames == 0 || frames < args.frames)) {
    run_frame();
    if (frames++ == 0) report_first_frame();
  }
  report_rate(frames, now_seconds(CLOCK_MONOTONIC) - start);
  shut_down();
  release_frame_scratch();
  return 0;
}
