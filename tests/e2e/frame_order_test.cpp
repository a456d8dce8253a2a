// A frame draws before it updates, so the picture a frame shows is the state
// the previous frame's update left. From outside the window the two orders
// look alike, since either way a key shows its effect in the first picture
// drawn after it was read; so this runs the real frame in-process and
// watches the one thing the play screen's update moves without any input:
// the sun. After a frame of a whole second, the world pass must show the sun
// where it stood before that frame's update moved it on by a thirtieth of a
// radian (some twenty window pixels), not where the update left it.
// Needs a display.
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/frame_loop.h"
#include "game/game_state.h"
#include "game/screen_flow.h"
#include "game/sun.h"
#include "raylib.h"

namespace {

struct Box {
  int x0, y0, x1, y1;  // window pixels, ends exclusive
};

// The coloured pixels of the world pass, which holds nothing but the sun.
Box drawn_sun() {
  Image world = LoadImageFromTexture(app.render_target.texture);
  ImageFlipVertical(&world);  // render targets are stored bottom row first
  ImageFormat(&world, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  const auto* p = static_cast<const unsigned char*>(world.data);
  Box box{world.width, world.height, 0, 0};
  for (int y = 0; y < world.height; ++y) {
    for (int x = 0; x < world.width; ++x, p += 4) {
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      box = Box{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
    }
  }
  UnloadImage(world);
  return box;
}

// Where the sun's coloured pixels go with the state as it is now: its frame
// of the sheet placed at the orbit's position, through the play camera.
Box sun_for_state() {
  Image sheet = LoadImageFromTexture(app.sheet);
  const Rectangle frame = game.sun.frames[static_cast<size_t>(game.sun.frame)];
  Image sprite = ImageFromImage(sheet, frame);
  const Rectangle ink = GetImageAlphaBorder(sprite, 0.0f);
  UnloadImage(sprite);
  UnloadImage(sheet);
  const Vector2 corner = GetWorldToScreen2D(sun_position(app.width, app.height), game.camera);
  const float zoom = game.camera.zoom;
  const float x0 = corner.x + ink.x * zoom, y0 = corner.y + ink.y * zoom;
  return Box{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
             static_cast<int>(std::lround(x0 + ink.width * zoom)), static_cast<int>(std::lround(y0 + ink.height * zoom))};
}

int distance(const Box& a, const Box& b) {
  return std::max(std::max(std::abs(a.x0 - b.x0), std::abs(a.y0 - b.y0)),
                  std::max(std::abs(a.x1 - b.x1), std::abs(a.y1 - b.y1)));
}

}  // namespace

int main() {
  init_globals();
  if (!start_up()) return 1;
  FrameEffects effects{};
  start_game(effects);
  game.tiles.fill(VOID);  // the sun alone in the world pass
  game.sun_angle = 0.7f;  // wholly in view, over the black sky
  run_frame();
  // The next frame takes a whole second; the one after gets that as its
  // frame time, and its update moves the sun by a thirtieth of a radian.
  WaitTime(1.0);
  run_frame();
  const Box before = sun_for_state();
  const float angle_before = game.sun_angle;
  run_frame();
  const Box after = sun_for_state();
  const Box drawn = drawn_sun();
  shut_down();

  std::printf("sun drawn at (%d, %d)-(%d, %d); before the frame's update (%d, %d)-(%d, %d), after it "
              "(%d, %d)-(%d, %d); the update moved the angle by %.4f\n",
              drawn.x0, drawn.y0, drawn.x1, drawn.y1, before.x0, before.y0, before.x1, before.y1, after.x0,
              after.y0, after.x1, after.y1, static_cast<double>(game.sun_angle - angle_before));
  if (distance(before, after) < 8) {
    std::printf("FAIL: the long frame did not move the sun far enough to tell the orders apart\n");
    return 1;
  }
  if (distance(drawn, before) > 2) {
    std::printf("FAIL: the frame shows the sun %s its own update moved it, not where the previous one left it\n",
                distance(drawn, after) <= 2 ? "where" : "neither where");
    return 1;
  }
  std::printf("PASS: the frame drew the state before its update\n");
  return 0;
}
