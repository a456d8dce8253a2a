#include "game/sun.h"

#include <cmath>

#include "game/checked_index.h"
#include "game/game_state.h"

void update_sun(float dt, bool fast) {
  game.sun_angle += fast ? dt : dt / SUN_SLOWDOWN;

  // One frame at most per update, even after a long stall: the leftover time
  // makes the next update advance at once.
  SpriteAnimation& sun = game.sun;
  sun.timer += dt;
  if (sun.timer > sun.frame_duration) {
    sun.timer -= sun.frame_duration;
    sun.frame += 1;
  }
  if (sun.frame >= static_cast<int64_t>(sun.frames.size())) sun.frame = 0;
}

Vector2 sun_position(int window_width, int window_height) {
  const SpriteAnimation& sun = game.sun;
  const Rectangle frame = sun.frames[checked_index(sun.frame, sun.frames.size())];
  const auto half_width = static_cast<float>(window_width / 4);
  const auto half_height = static_cast<float>(window_height / 4);
  return Vector2{std::cos(game.sun_angle) * half_width - 180.0f - frame.width / 2.0f,
                 std::sin(game.sun_angle) * half_height - 80.0f - frame.height / 2.0f};
}
