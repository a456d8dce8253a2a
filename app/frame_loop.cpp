// Start-up, the frame loop and shutdown.
//
// Each frame draws first and updates after, so a frame shows the state the
// previous update left; only the hover highlight reads the mouse while
// drawing.
#include "app/frame_loop.h"

#include <cstdlib>

#include "app/app_state.h"
#include "app/asset_loading.h"
#include "app/audio.h"
#include "app/capture/screen_capture.h"
#include "app/desktop/audio_device.h"
#include "app/desktop/audio_recovery.h"
#include "app/desktop/display_loss.h"
#include "app/desktop/watchdog.h"
#include "app/desktop/window_icon.h"
#include "app/exit_key.h"
#include "app/frame_scratch.h"
#include "app/input_snapshot.h"
#include "app/overlay.h"
#include "app/platform.h"
#include "app/post_process.h"
#include "app/world_pass.h"
#include "game/board.h"
#include "game/game_state.h"
#include "game/random_source.h"
#include "game/screen_flow.h"
#include "raylib.h"

void init_globals() {
#ifdef ORVANEL_FIXED_SEED
  // Test build: the same boards at every launch, so a test can know them.
  random_seed(ORVANEL_FIXED_SEED);
#endif
  init_world_to_tile_mat();
  init_shader_sources();
  init_game();
  init_app();
}

bool window_should_close() { return WindowShouldClose() || exit_requested() || display_lost(); }

void draw_frame() {
  BeginTextureMode(app.render_target);
  ClearBackground(BLACK);
  BeginMode2D(game.camera);
  const bool target_opaque = draw_world();
  EndMode2D();
  EndTextureMode();

  BeginDrawing();
  ClearBackground(BLACK);
  blit_render_target(target_opaque);
  BeginMode2D(game.ui_camera);
  draw_overlay();
  EndMode2D();
}

void run_frame() {
  const float dt = GetFrameTime();
  keep_audio_device();
  update_music();

  draw_frame();
  handle_screen_capture(dt);
  enter_presenting();
  end_window_drawing();
  leave_presenting();

  collect_frame_input();
  check_exit_key();
  const FrameEffects effects = update(read_frame_input(dt));
  apply_exit_key(effects);
  play_outcome_sound(effects.outcome, effects.merge_sound_index);
  toggle_post_process_if_requested();
  release_frame_scratch();
}

bool start_up() {
  SetTraceLogLevel(LOG_ERROR);
  if (!open_window()) return false;
  watch_display(GetWindowHandle());
  start_shutdown_guard();
  set_window_icon();
  init_exit_key();
  SetWindowState(app.window_flags);
  pace_frames();
  open_audio_device();
  watch_audio_mixer();
  app.render_target = load_render_target(app.width, app.height);
  load_shaders();
  load_textures();
  load_music();
  load_sounds();
  return true;
}

int shut_down() {
  // The recording first, before anything that might keep the process.
  finish_screen_capture();
  const bool display_gone = display_lost();
  bound_shutdown(display_gone ? EXIT_FAILURE : EXIT_SUCCESS, SHUTDOWN_BOUND_SECONDS,
                 "closing the sound device and the window took too long; ending without them");
  close_audio_device();
  // A window on a connection that is gone is not closed: the window library
  // would only meet the broken connection again, and might spin on it.
  if (display_gone) return EXIT_FAILURE;
  stop_watching_display();
  CloseWindow();
  return EXIT_SUCCESS;
}
