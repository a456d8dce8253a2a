// The least a program can do and still look like Orvanel to the machine: the
// same 1280 x 720 window, a window-sized render target cleared each frame,
// and the same post-process blit through the pixel-grid shader, with nothing
// drawn in either pass. The game's frame cost is reported against this.
// --shader 0 copies the target plainly, to show what the shader costs.
// --fullscreen 1 draws all that into a 1280 x 720 frame and copies it, as
// large as fits, to a window over the whole screen, as the game shows its
// frame at any size.
#include "assets/embedded_assets.h"
#include "bench/bench_args.h"
#include "raylib.h"
#include "rlgl.h"

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  SetTraceLogLevel(LOG_ERROR);
  InitWindow(1280, 720, "Orvanel - Quarmel21 - Dravimo");
  if (!IsWindowReady()) return 1;
  SetTargetFPS(args.fps);
  InitAudioDevice();
  const RenderTexture2D target = LoadRenderTexture(1280, 720);
  const Shader shader =
      LoadShaderFromMemory(nullptr, reinterpret_cast<const char*>(ASSET_PIXEL_GRID_FRAG.data));
  const Rectangle upright = {0, 0, 1280, -720};
  RenderTexture2D frame{};
  if (args.fullscreen) {
    ToggleBorderlessWindowed();
    frame = LoadRenderTexture(1280, 720);
    for (int i = 0; i < 600 && GetScreenWidth() == 1280; ++i) {
      BeginDrawing();
      EndDrawing();
    }
  }

  const double start = now_seconds(CLOCK_MONOTONIC);
  int64_t frames = 0;
  while (!WindowShouldClose() && (args.frames == 0 || frames < args.frames)) {
    BeginTextureMode(target);
    ClearBackground(BLACK);
    BeginMode2D(Camera2D{{0, 0}, {0, 0}, 0, 4});
    EndMode2D();
    EndTextureMode();

    BeginDrawing();
    if (args.fullscreen) BeginTextureMode(frame);
    ClearBackground(BLACK);
    if (args.shader) BeginShaderMode(shader);
    DrawTextureRec(target.texture, upright, Vector2{0, 0}, WHITE);
    if (args.shader) EndShaderMode();
    BeginMode2D(Camera2D{{0, 0}, {0, 0}, 0, 1});
    EndMode2D();
    if (args.fullscreen) {
      EndTextureMode();
      ClearBackground(BLACK);
      const int width = GetRenderWidth(), height = GetRenderHeight();
      const int shown_width = width * 720 <= height * 1280 ? width : height * 1280 / 720;
      const int shown_height = shown_width * 720 / 1280;
      const int x = (width - shown_width) / 2, y = (height - shown_height) / 2;
      rlBindFramebuffer(RL_READ_FRAMEBUFFER, frame.id);
      rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
      rlBlitFramebuffer(0, 0, 1280, 720, x, y, x + shown_width, y + shown_height, 0x4000);
      rlDisableFramebuffer();
    }
    EndDrawing();
    if (frames++ == 0) report_first_frame();
  }
  report_rate(frames, now_seconds(CLOCK_MONOTONIC) - start);
  if (IsAudioDeviceReady()) CloseAudioDevice();
  CloseWindow();
  return 0;
}
