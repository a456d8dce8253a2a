// The game as app/desktop/main.cpp runs it, with the frame-rate cap and the number
// of frames taken from the command line (--fps 0 for uncapped), reporting
// when its first frame was presented and how many frames a second it ran.
// --screen puts it straight on the menu, a level-1 board in play (the same
// board every run, a cell hovered, the sun on its way) or the loss screen,
// with no input needed; --straightforward 1 draws the straightforward way;
// --fullscreen 1 shows it over the whole screen, as F11 does.
#include <cstring>

#include "app/app_state.h"
#include "app/desktop/desktop_loop.h"
#include "app/draw_mode.h"
#include "app/frame_loop.h"
#include "app/frame_scratch.h"
#include "bench/bench_args.h"
#include "game/game_state.h"
#include "game/random_source.h"
#include "game/screen_flow.h"

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  init_globals();
  random_seed(7);
  app.target_fps = args.fps;
  if (!start_up()) return 1;
  set_straightforward_drawing(args.straightforward);
  FrameEffects effects{};
  if (std::strcmp(args.screen, "play") == 0 || std::strcmp(args.screen, "lost") == 0) {
    start_game(effects);
    SetMousePosition(640, 328);  // over cell (4, 4)
  }
  if (std::strcmp(args.screen, "lost") == 0) {
    game.score = 31;
    enter_lost(effects);
  }
  if (args.fullscreen) {
    // The desktop's fullscreen, as F11 gives it, measured once the window
    // has taken the screen's size; the pointer back over cell (4, 4).
    ToggleBorderlessWindowed();
    for (int i = 0; i < 600 && GetScreenWidth() == app.width; ++i) run_frame();
    if (std::strcmp(args.screen, "play") == 0) {
      SetMousePosition(GetScreenWidth() * 640 / app.width, GetScreenHeight() * 328 / app.height);
    }
  }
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
