// Start-up, the frame loop and shutdown.
//
// Each frame draws first and updates after, so a frame shows the state the
// previous update left; only the hover highlight reads the mouse while
// drawing (where the board cursor does not hold it).
#include "app/frame_loop.h"

#include "app/app_state.h"
#include "app/asset_loading.h"
#include "app/audio.h"
#include "app/capture/recording_handover.h"
#include "app/capture/screen_capture.h"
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
  hold_recording_on_this_thread();
}

bool start_up() {
  SetTraceLogLevel(LOG_ERROR);
  if (!open_window()) return false;
  init_exit_key();
  SetWindowState(app.window_flags);
  pace_frames();
  open_audio_device();
  app.render_target = load_render_target(app.width, app.height);
  load_shaders();
  load_textures();
  load_music();
  load_sounds();
  return true;
}

void draw_frame() {
  BeginTextureMode(app.render_target);
  ClearBackground(BLACK);
  BeginMode2D(game.camera);
  const bool target_opaque = draw_world();
  EndMode2D();
  EndTextureMode();

  begin_window_drawing();
  ClearBackground(BLACK);
  blit_render_target(target_opaque);
  BeginMode2D(game.ui_camera);
  draw_overlay();
  EndMode2D();
}

void run_frame() {
  const float dt = GetFrameTime();
  update_music();

  draw_frame();
  handle_screen_capture(recording_turn(), dt);
  present_frame();

  collect_frame_input();
  check_exit_key();
  const FrameEffects effects = update(read_frame_input(dt));
  apply_exit_key(effects);
  play_outcome_sound(effects.outcome, effects.merge_sound_index);
  toggle_post_process_if_requested(effects.toggle_post_process);
  release_frame_scratch();
}

void shut_down() {
  begin_shutdown();
  // The recording first, before anything else that might keep the process.
  finish_screen_capture(recording_turn());
  close_audio_device();
  close_window();
}
