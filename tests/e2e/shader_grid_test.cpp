// Runs the embedded pixel-grid shader on flat colours and compares every
// window pixel with what the effect should give: 13c / 12.566 away from the
// grid lines and 12c / 12.566 on them (columns x = 0 mod 4, rows y = 3 mod 4
// counted from the top-left, because the target is drawn flipped). The
// pass-through shader must copy the colour unchanged. Needs a display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "assets/embedded_assets.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr double DIVISOR = 4 * 3.1415;

int expected_channel(int c, bool on_grid) {
  const double value = (on_grid ? 12.0 : 13.0) * c / DIVISOR;
  return static_cast<int>(std::lround(std::min(255.0, value)));
}

// Draws a flat colour into `source` and blits it through `shader` to the
// window; returns the number of wrong pixels (printing the first few).
int check_colour(RenderTexture2D source, Shader shader, Color c, bool grid) {
  BeginTextureMode(source);
  ClearBackground(c);
  EndTextureMode();

  BeginDrawing();
  ClearBackground(BLACK);
  BeginShaderMode(shader);
  const Rectangle upright = {0, 0, static_cast<float>(WIDTH), -static_cast<float>(HEIGHT)};
  DrawTextureRec(source.texture, upright, Vector2{0, 0}, WHITE);
  EndShaderMode();
  rlDrawRenderBatchActive();
  Image image = LoadImageFromScreen();
  EndDrawing();

  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  const auto* pixels = static_cast<const unsigned char*>(image.data);
  int wrong = 0;
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      const bool on_grid = grid && (x % 4 == 0 || y % 4 == 3);
      const unsigned char* p = pixels + (static_cast<size_t>(y) * WIDTH + x) * 4;
      const int want[3] = {grid ? expected_channel(c.r, on_grid) : c.r,
                           grid ? expected_channel(c.g, on_grid) : c.g,
                           grid ? expected_channel(c.b, on_grid) : c.b};
      bool ok = true;
      for (int k = 0; k < 3; ++k) ok = ok && std::abs(p[k] - want[k]) <= 1;
      if (!ok && ++wrong <= 5) {
        std::printf("colour (%d,%d,%d) %s: pixel (%d,%d) is (%d,%d,%d), want (%d,%d,%d)\n", c.r, c.g, c.b,
                    grid ? "grid" : "plain", x, y, p[0], p[1], p[2], want[0], want[1], want[2]);
      }
    }
  }
  UnloadImage(image);
  return wrong;
}

}  // namespace

int main() {
  SetTraceLogLevel(LOG_ERROR);
  InitWindow(WIDTH, HEIGHT, "pixel grid check");
  if (!IsWindowReady()) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  const RenderTexture2D source = LoadRenderTexture(WIDTH, HEIGHT);
  const Shader grid = LoadShaderFromMemory(nullptr, reinterpret_cast<const char*>(ASSET_PIXEL_GRID_FRAG.data));
  const Shader plain = LoadShaderFromMemory(nullptr, reinterpret_cast<const char*>(ASSET_PASSTHROUGH_FRAG.data));
  if (!IsShaderValid(grid) || !IsShaderValid(plain)) {
    std::fprintf(stderr, "an embedded shader does not compile\n");
    return 1;
  }
  // Mid colours, dark ones, and bright ones that clip at 255 off the grid.
  const Color colours[] = {{120, 60, 200, 255}, {12, 25, 37, 255}, {250, 245, 240, 255}, {255, 255, 255, 255},
                           {0, 0, 0, 255}, {100, 180, 40, 255}};
  int wrong = 0;
  for (const Color& c : colours) {
    wrong += check_colour(source, grid, c, true);
    wrong += check_colour(source, plain, c, false);
  }
  UnloadShader(grid);
  UnloadShader(plain);
  UnloadRenderTexture(source);
  CloseWindow();
  std::printf("%d wrong pixels\n", wrong);
  return wrong == 0 ? 0 : 1;
}
