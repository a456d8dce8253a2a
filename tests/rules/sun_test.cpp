// The sun's orbit angle, its frame cycling and where its sprite is placed.
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "game/sun.h"
#include "tests/rules/board_fixture.h"

namespace {

using SunTest = RulesTest;

// The comparison is strict: 1 + 1 gives exactly 2 and the frame stays. The next 0.001 passes it,
// and two seconds are taken off rather than the timer being zeroed.
TEST_F(SunTest, FrameAdvancesOnlyOnceTheTimerPassesTheDuration) {
  update_sun(1.0f, false);
  update_sun(1.0f, false);
  EXPECT_EQ(game.sun.timer, 2.0f);
  EXPECT_EQ(game.sun.frame, 0) << "a timer of exactly 2 seconds is not past the frame";

  update_sun(0.001f, false);
  EXPECT_EQ(game.sun.frame, 1);
  EXPECT_NEAR(static_cast<double>(game.sun.timer), 0.001, 1e-6);
}

// One update takes off two seconds at most once. The timer goes 5, 3, 1, and at 1 a further update
// changes nothing.
TEST_F(SunTest, ALongFrameAdvancesOneFrameAndKeepsTheRest) {
  update_sun(5.0f, false);
  EXPECT_EQ(game.sun.frame, 1);
  EXPECT_EQ(game.sun.timer, 3.0f);

  update_sun(0.0f, false);
  EXPECT_EQ(game.sun.frame, 2) << "the leftover time advances the next update at once";
  EXPECT_EQ(game.sun.timer, 1.0f);

  update_sun(0.0f, false);
  EXPECT_EQ(game.sun.frame, 2);
}

// There are three frames, 0 to 2. The timer reaches 2.5, so frame 2 gives way to 0 and half a
// second is kept.
TEST_F(SunTest, FrameWrapsFromTheLastToTheFirst) {
  game.sun.frame = 2;
  game.sun.timer = 1.5f;
  update_sun(1.0f, false);
  EXPECT_EQ(game.sun.frame, 0);
  EXPECT_EQ(game.sun.timer, 0.5f);
}

TEST_F(SunTest, FastRunsTheOrbitThirtyTimesFasterButNotTheFrames) {
  struct Row {
    bool fast;
    float dt;
    float angle_after;
  };
  // 1.5 seconds stays below the frame duration, so the timer can be compared with dt directly. The
  // angles come to 0.2 and 1.65.
  const Row rows[] = {
      {false, 1.5f, 0.15f + 1.5f / 30.0f},
      {true, 1.5f, 0.15f + 1.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fast ? "fast" : "normal");
    init_game();
    update_sun(row.dt, row.fast);
    EXPECT_FLOAT_EQ(game.sun_angle, row.angle_after);
    EXPECT_EQ(game.sun.timer, row.dt);
    EXPECT_EQ(game.sun.frame, 0);
  }
}

// 7 is past a full turn of about 6.283. Sine and cosine repeat, so the position needs no wrapping.
TEST_F(SunTest, AngleIsNeverWrapped) {
  game.sun_angle = 6.0f;
  update_sun(1.0f, true);
  EXPECT_FLOAT_EQ(game.sun_angle, 7.0f);
}

TEST_F(SunTest, PositionOnTheEllipse) {
  struct Row {
    float angle;
    int width, height;
    double x, y;
  };
  // The radii are a quarter of the window, so 640 x 360 gives 160 and 90. At angle 0 that is 160 -
  // 212 = -52 and 0 - 112 = -112.
  const Row rows[] = {
      // cos(0.15) * 320 - 180 - 32, sin(0.15) * 180 - 80 - 32
      {0.15f, 1280, 720, 104.40674, -85.10114},
      // Quarter-window sizes are whole: 1283 x 723 gives the same ellipse.
      {0.15f, 1283, 723, 104.40674, -85.10114},
      {1.5707964f, 1280, 720, -212.0, 68.0},
      {0.0f, 640, 360, -52.0, -112.0},
  };
  for (const Row& row : rows) {
    // The angle is read from the game state, while the window size is passed in.
    game.sun_angle = row.angle;
    const Vector2 p = sun_position(row.width, row.height);
    EXPECT_NEAR(static_cast<double>(p.x), row.x, 1e-3) << "angle " << row.angle << ", window " << row.width;
    EXPECT_NEAR(static_cast<double>(p.y), row.y, 1e-3) << "angle " << row.angle << ", window " << row.width;
  }
}

}  // namespace
