// The cheap way the game draws a frame must give exactly the pixels of the
// straightforward drawing (whole sprites, blending throughout, a render
// target with a depth buffer). Each scene is drawn both ways in the same
// frame state and the window's pixels compared: the menu, a played board
// with bodies on it, the sun behind it and a hovered cell, and the loss
// screen, each with the grid effect on and off. Needs a display.
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/draw_mode.h"
#include "app/frame_loop.h"
#include "game/board.h"
#include "game/game_state.h"
#include "game/merge.h"
#include "game/random_source.h"
#include "game/screen_flow.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

Image draw_once(bool straightforward) {
  set_straightforward_drawing(straightforward);
  draw_frame();
  rlDrawRenderBatchActive();
  Image picture = LoadImageFromScreen();
  EndDrawing();
  ImageFormat(&picture, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  return picture;
}

// Pixels that differ, as `compare -metric AE` counts them.
long differing_pixels(const Image& a, const Image& b) {
  const auto* p = static_cast<const unsigned char*>(a.data);
  const auto* q = static_cast<const unsigned char*>(b.data);
  long n = 0;
  for (long i = 0; i < static_cast<long>(a.width) * a.height; ++i, p += 4, q += 4) {
    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++n;
  }
  return n;
}

// Draws the scene both ways; 0 if the pixels agree.
int compare_scene(const std::string& name) {
  int failures = 0;
  for (int shader = 0; shader < 2; ++shader) {
    app.shader_index = shader;
    Image plain = draw_once(true);
    Image cheap = draw_once(false);
    const long differ = differing_pixels(plain, cheap);
    const std::string label = name + (shader == 0 ? ", grid effect on" : ", grid effect off");
    std::printf("%-40s %ld differing pixels\n", label.c_str(), differ);
    if (differ != 0) {
      ++failures;
      const std::string stem = "draw_identity_" + name + "_" + std::to_string(shader);
      ExportImage(plain, (stem + "_straightforward.png").c_str());
      ExportImage(cheap, (stem + "_cheap.png").c_str());
    }
    UnloadImage(plain);
    UnloadImage(cheap);
  }
  return failures;
}

}  // namespace

int main() {
  init_globals();
  random_seed(7);
  if (!start_up()) return 1;
  FrameEffects effects{};
  int failures = compare_scene("menu");

  start_game(effects);
  // Bodies of every kind: merges around the middle of a level-1 board.
  for (const Vector2 point : {Vector2{0, 72}, Vector2{0, 104}, Vector2{32, 88}, Vector2{-48, 72},
                              Vector2{48, 104}, Vector2{-16, 48}}) {
    resolve_click(point);
  }
  game.screen = GAME;
  game.camera = camera_play();
  game.sun_angle = 0.95f;  // behind the board, showing through its dust
  // The mouse over cell (4, 4): world (0, 72), window (640, 328).
  SetMousePosition(640, 328);
  failures += compare_scene("play");

  enter_lost(effects);
  failures += compare_scene("lost");
  shut_down();
  std::printf(failures ? "FAIL: the cheap drawing changed pixels\n" : "PASS: the same pixels both ways\n");
  return failures ? 1 : 0;
}
