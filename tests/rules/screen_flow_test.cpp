// The per-frame update driven frame by frame: screens, the keys that move
// between them, the exit key handed to the shell, and the sounds requested.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "game/board.h"
#include "game/game_state.h"
#include "game/level_generator.h"
#include "game/merge.h"
#include "game/random_source.h"
#include "game/screen_flow.h"
#include "tests/rules/board_fixture.h"

namespace {

// The merge-sound rule joins two 64-bit draws into one number. With the top bit of the first
// cleared, that number stays below 2^127, so it fits here without wrapping.
__extension__ typedef unsigned __int128 u128;

constexpr float FRAME = 1.0f / 60.0f;

// The defaults let a test row name just the keys it presses. g stands for a key being held down,
// the others for a press in this frame.
struct Keys {
  bool space = false;
  bool escape = false;
  bool r = false;
  bool g = false;
  bool click = false;
};

FrameInput frame(Keys keys, Vector2 mouse = {0, 0}, float dt = FRAME) {
  return FrameInput{.dt = dt,
                    .space_pressed = keys.space,
                    .escape_pressed = keys.escape,
                    .r_pressed = keys.r,
                    .g_down = keys.g,
                    .left_pressed = keys.click,
                    .mouse_world = mouse};
}

// A level's roll and the merge sound that would follow it, worked out from a
// seed on a copy of the game, which is then put back.
struct Roll {
  // The board as board_art() writes it, so that a test can compare it as text after the live game
  // has been put back.
  std::string board;
  Objective objective;
  // Drawn straight after the roll, so it predicts a sound only where the level is rolled first, as
  // on a level-up. A restart in the same frame as a merge draws the sound first.
  int64_t sound_after;
};

// The merge sound the next two draws of the source choose: (a with its top
// bit cleared) * 2^64 + b, modulo 3.
int64_t next_merge_sound() {
  // The draws stand in separate statements because their order matters: the first is the high
  // word. For a = 1 and b = 1 the sum is 2^64 + 1, and since 2^64 mod 3 is 1 the result is 2.
  const uint64_t a = random_next() & ((uint64_t{1} << 63) - 1);
  const uint64_t b = random_next();
  return static_cast<int64_t>(((u128{a} << 64) + b) % 3);
}

// Two dust cells either side of the middle: a click there makes ICE.
constexpr const char* ICE_IN_THE_MIDDLE =
    "........."
    "........."
    "........."
    "........."
    "...d.d..."
    "........."
    "........."
    "........."
    ".........";

// Puts the game back but not the random source, which is left past the roll and the two sound
// draws. A caller must therefore seed again with the same value before the update it wants to
// compare.
Roll roll_from(uint64_t seed, int64_t level) {
  const Game saved = game;
  random_seed(seed);
  game.level = level;
  roll_tiles();
  // The sound is drawn after roll_tiles() because it must continue from where the roll's draws
  // ended.
  Roll roll{board_art(), game.objective, next_merge_sound()};
  game = saved;
  return roll;
}

// Compares field by field and exactly, so a camera that was still moving towards its place would
// fail. Each mismatch is reported on its own.
void expect_camera(const Camera2D& cam, const Camera2D& want) {
  EXPECT_EQ(cam.offset.x, want.offset.x);
  EXPECT_EQ(cam.offset.y, want.offset.y);
  EXPECT_EQ(cam.target.x, want.target.x);
  EXPECT_EQ(cam.target.y, want.target.y);
  EXPECT_EQ(cam.rotation, want.rotation);
  EXPECT_EQ(cam.zoom, want.zoom);
}

// World point (0, 80) lands on screen point (640, 360), the middle of a 1280 x 720 window. At zoom
// 4 the world origin is then drawn 320 pixels higher, at (640, 40).
const Camera2D PLAY_CAMERA = {.offset = {640, 360}, .target = {0, 80}, .rotation = 0, .zoom = 4};
const Camera2D MENU_CAMERA = {.offset = {0, 0}, .target = {0, 0}, .rotation = 0, .zoom = 4};

class ScreenFlowTest : public RulesTest {
 protected:
  // Starts a run from the menu and replaces its board and targets.
  void play(const char* board, Objective objective) {
    // The start rolls a level of its own, so the board and targets can be replaced only after this
    // update. It also leaves level 1 and score 0, which later checks build on.
    update(frame({.space = true}));
    ASSERT_EQ(game.screen, GAME);
    set_board(board);
    game.objective = objective;
  }
};

TEST_F(ScreenFlowTest, SpaceOrAClickStartsARunFromTheMenu) {
  struct Row {
    const char* name;
    Keys keys;
  };
  const Row rows[] = {{"space", {.space = true}}, {"click", {.click = true}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    init_game();
    // None of these values is what a new run starts with, so a field that the start forgets to
    // reset shows up below.
    game.score = 99;
    game.level = 7;
    game.sun_angle = 3.0f;
    game.sun.frame = 1;
    game.sun.timer = 0.5f;
    const Roll expected = roll_from(555, 1);

    // A click on the middle of a level-1 board would merge almost surely,
    // and a five-second frame would move the sun: neither may happen.
    random_seed(555);
    const FrameEffects fx = update(frame(row.keys, cell_centre(4, 4), 5.0f));

    EXPECT_EQ(game.screen, GAME);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.level, 1);
    expect_camera(game.camera, PLAY_CAMERA);
    expect_camera(camera_play(), PLAY_CAMERA);
    EXPECT_EQ(game.sun_angle, 0.15f);
    // The start resets the orbit angle but leaves the animation alone. Had the five seconds been
    // applied, frame and timer would both have changed.
    EXPECT_EQ(game.sun.frame, 1);
    EXPECT_EQ(game.sun.timer, 0.5f);
    EXPECT_EQ(board_art(), expected.board);
    EXPECT_EQ(game.objective.ice, expected.objective.ice);
    EXPECT_EQ(game.objective.rocks, expected.objective.rocks);
    EXPECT_EQ(game.objective.planets, expected.objective.planets);
    EXPECT_TRUE(fx.exit_key_changed);
    // With no exit key set, ESCAPE during play reaches the update as ordinary input instead of
    // closing the window.
    EXPECT_EQ(fx.exit_key, KEY_NULL);
    EXPECT_EQ(fx.outcome, NONE);
  }
}

TEST_F(ScreenFlowTest, InputsThatDoNothingOnTheMenuAndTheLossScreen) {
  struct Row {
    const char* name;
    GameScreen screen;
    Keys keys;
  };
  const Row rows[] = {
      {"menu, ESCAPE (the shell's exit key quits)", MENU, {.escape = true}},
      {"menu, R", MENU, {.r = true}},
      {"menu, G held", MENU, {.g = true}},
      {"loss screen, R", LOST, {.r = true}},
      {"loss screen, G held", LOST, {.g = true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    init_game();
    game.screen = row.screen;
    game.level = 4;
    game.score = 30;
    set_board(FULL_OF_DUST);

    // Three seconds are enough to expose a sun that moves: one normal update would take the angle
    // from 0.15 to 0.25, the frame to 1 and the timer to 1.
    const FrameEffects fx = update(frame(row.keys, cell_centre(4, 4), 3.0f));

    EXPECT_EQ(game.screen, row.screen);
    EXPECT_FALSE(fx.exit_key_changed);
    EXPECT_EQ(fx.outcome, NONE);
    EXPECT_EQ(game.level, 4);
    EXPECT_EQ(game.score, 30);
    EXPECT_EQ(board_art(), drawn(FULL_OF_DUST));
    // The sun stands still off the play screen.
    EXPECT_EQ(game.sun_angle, 0.15f);
    EXPECT_EQ(game.sun.timer, 0);
    EXPECT_EQ(game.sun.frame, 0);
  }
}

TEST_F(ScreenFlowTest, EscapeDuringPlayAndAnyKeyOnTheLossScreenReturnToTheMenu) {
  struct Row {
    const char* name;
    GameScreen screen;
    Keys keys;
  };
  const Row rows[] = {
      {"play, ESCAPE", GAME, {.escape = true}},
      {"loss screen, ESCAPE", LOST, {.escape = true}},
      {"loss screen, SPACE", LOST, {.space = true}},
      {"loss screen, click", LOST, {.click = true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    init_game();
    game.screen = row.screen;
    game.camera = PLAY_CAMERA;
    game.level = 4;
    game.score = 30;
    game.objective = {1, 2, 3};
    // The nine rows are written as one string. Cell (4, 4) is empty with dust directly above and
    // below it, so a click that leaked through to the board would be likely to change it.
    set_board(".........ddddddddd.........ddddddddd.........ddddddddd...r.....ddddddddd.........");
    const std::string board = board_art();

    const FrameEffects fx = update(frame(row.keys, cell_centre(4, 4)));

    EXPECT_EQ(game.screen, MENU);
    expect_camera(game.camera, MENU_CAMERA);
    expect_camera(camera_menu(), MENU_CAMERA);
    EXPECT_TRUE(fx.exit_key_changed);
    EXPECT_EQ(fx.exit_key, KEY_ESCAPE);
    EXPECT_EQ(fx.outcome, NONE);
    // What the loss screen showed stays until the next start overwrites it.
    EXPECT_EQ(game.level, 4);
    EXPECT_EQ(game.score, 30);
    EXPECT_EQ(game.objective.planets, 3);
    EXPECT_EQ(board_art(), board);
  }
}

// A click on (4, 4) has dust above, left and right, and three dust cells make a rock. Together
// with the one in the top row that is two, over a target of one.
constexpr const char* SECOND_ROCK_LOSES =
    ".r......."
    "........."
    "........."
    "....d...."
    "...d.d..."
    "........."
    "........."
    "........."
    ".........";

// A click also leaves the loss screen, so the click that loses must not be read a second time in
// the same frame, or the player would go straight to the menu.
TEST_F(ScreenFlowTest, ALosingClickShowsTheLossScreenForAtLeastThatFrame) {
  play(SECOND_ROCK_LOSES, {1, 1, 1});
  const FrameEffects fx = update(frame({.click = true}, cell_centre(4, 4)));
  EXPECT_EQ(game.screen, LOST);
  expect_camera(game.camera, MENU_CAMERA);
  EXPECT_TRUE(fx.exit_key_changed);
  EXPECT_EQ(fx.exit_key, KEY_NULL) << "ESCAPE must lead back to the menu, not quit";
  EXPECT_EQ(fx.outcome, OVERSHOOT);
  // The losing merge still scores.
  EXPECT_EQ(game.score, 7);
  EXPECT_EQ(game.level, 1);
}

// The click is handled before R, so the outcome still reports the loss although the run has
// already been replaced.
TEST_F(ScreenFlowTest, ALosingClickAndRInOneFrameEndInANewRun) {
  play(SECOND_ROCK_LOSES, {1, 1, 1});
  const Roll expected = roll_from(99, 1);
  random_seed(99);
  const FrameEffects fx = update(frame({.r = true, .click = true}, cell_centre(4, 4)));
  EXPECT_EQ(game.screen, GAME);
  expect_camera(game.camera, PLAY_CAMERA);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.level, 1);
  // This matches only if the losing click takes no draws before the restart rolls its level. A
  // merge that does not lose takes two for its sound.
  EXPECT_EQ(board_art(), expected.board);
  EXPECT_EQ(fx.outcome, OVERSHOOT);
  EXPECT_TRUE(fx.exit_key_changed);
  EXPECT_EQ(fx.exit_key, KEY_NULL);
}

// ESCAPE has the last word over the restart: the exit key ends as KEY_ESCAPE, not as the KEY_NULL
// that a run begins with.
TEST_F(ScreenFlowTest, RWithEscapeEndsOnTheMenu) {
  play(FULL_OF_DUST, {3, 3, 3});
  const FrameEffects fx = update(frame({.escape = true, .r = true}));
  EXPECT_EQ(game.screen, MENU);
  EXPECT_EQ(game.level, 1);
  EXPECT_EQ(game.score, 0);
  EXPECT_TRUE(fx.exit_key_changed);
  EXPECT_EQ(fx.exit_key, KEY_ESCAPE);
}

TEST_F(ScreenFlowTest, RRestartsTheRunButNotTheSunsAnimation) {
  play(FULL_OF_DUST, {3, 3, 3});
  update(frame({.click = true}, cell_centre(4, 4)));
  game.level = 6;
  game.sun_angle = 2.0f;
  game.sun.frame = 2;
  game.sun.timer = 0.5f;
  const Roll expected = roll_from(321, 1);

  random_seed(321);
  const FrameEffects fx = update(frame({.r = true}, {0, 0}, 0.25f));

  EXPECT_EQ(game.screen, GAME);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.level, 1);
  EXPECT_EQ(board_art(), expected.board);
  EXPECT_EQ(game.sun_angle, 0.15f);
  // The frame's own sun update ran before the restart; nothing reset it.
  EXPECT_EQ(game.sun.frame, 2);
  // 0.5 + 0.25 stays under the two seconds of a sun frame, so the frame number holds and the sum
  // is exact in floating point.
  EXPECT_EQ(game.sun.timer, 0.75f);
  EXPECT_EQ(fx.outcome, NONE);
}

// At 0.75 seconds a normal update adds 0.025 to the angle and one with G held adds the full 0.75,
// giving 0.175 and then 0.925. The frame timer gains 0.75 both times.
TEST_F(ScreenFlowTest, HoldingGSpeedsTheOrbitDuringPlay) {
  play(FULL_OF_DUST, {3, 3, 3});
  update(frame({}, {0, 0}, 0.75f));
  EXPECT_FLOAT_EQ(game.sun_angle, 0.15f + 0.75f / 30.0f);
  EXPECT_EQ(game.sun.timer, 0.75f);
  update(frame({.g = true}, {0, 0}, 0.75f));
  EXPECT_FLOAT_EQ(game.sun_angle, 0.15f + 0.75f / 30.0f + 0.75f);
  EXPECT_EQ(game.sun.timer, 1.5f);
}

TEST_F(ScreenFlowTest, ClicksThatChangeNothingAreSilent) {
  play(
      "........."
      "........."
      "........."
      "........."
      "....d...."
      "........."
      "........."
      "........."
      ".........",
      {3, 3, 3});
  // In order: the lone dust cell itself, an empty cell with one dust neighbour, an empty corner
  // with none, and two points off the board.
  const Vector2 clicks[] = {cell_centre(4, 4), cell_centre(4, 5), cell_centre(0, 0),
                            world_at(-3.0f, 4.0f), world_at(4.0f, 12.0f)};
  for (const Vector2& click : clicks) {
    const FrameEffects fx = update(frame({.click = true}, click));
    EXPECT_EQ(fx.outcome, NONE) << "click at (" << click.x << ", " << click.y << ")";
    EXPECT_FALSE(fx.exit_key_changed);
    EXPECT_EQ(game.screen, GAME);
    EXPECT_EQ(game.score, 0);
  }
}

TEST_F(ScreenFlowTest, EachMergeDrawsOneOfThreeMergeSounds) {
  play(FULL_OF_DUST, {3, 3, 3});
  std::array<int64_t, 3> seen{};
  for (int i = 0; i < 300; ++i) {
    // The merge uses up the dust, so the board is laid again each round. That also keeps the ice
    // at one, under its target of three, so no round ends in a loss or a new level.
    set_board(ICE_IN_THE_MIDDLE);
    // The choice is the first from the source.
    random_seed(1000 + static_cast<uint64_t>(i));
    const int64_t want = next_merge_sound();

    random_seed(1000 + static_cast<uint64_t>(i));
    const FrameEffects fx = update(frame({.click = true}, cell_centre(4, 4)));
    ASSERT_EQ(fx.outcome, MERGED) << "merge " << i;
    ASSERT_EQ(fx.merge_sound_index, want) << "merge " << i;
    ++seen[static_cast<size_t>(fx.merge_sound_index)];
  }
  // An even split would be 100 each. The seeds are fixed, so the counts repeat from run to run.
  for (const int64_t s : seen) EXPECT_GT(s, 50);
}

TEST_F(ScreenFlowTest, OnLevelUpTheMergeSoundIsDrawnAfterTheNewLevel) {
  // Four dust cells around (5, 4) make a planet. With the ice and the rock already there, each
  // target of one is met exactly.
  play(
      "i........"
      "........."
      "........r"
      "........."
      "....d...."
      "...d.d..."
      "....d...."
      "........."
      ".........",
      {1, 1, 1});
  game.score = 50;
  // Rolled for level 2 because the level is raised before the new board is made.
  const Roll expected = roll_from(2024, 2);

  random_seed(2024);
  const FrameEffects fx = update(frame({.click = true}, cell_centre(5, 4)));

  EXPECT_EQ(game.screen, GAME);
  EXPECT_EQ(game.level, 2);
  // The score carries over to the next level, with the 21 points of the finishing merge added.
  EXPECT_EQ(game.score, 50 + 21);
  EXPECT_EQ(board_art(), expected.board);
  EXPECT_EQ(game.objective.ice, expected.objective.ice);
  EXPECT_EQ(fx.outcome, LEVEL_UP);
  EXPECT_EQ(fx.merge_sound_index, expected.sound_after);
  EXPECT_FALSE(fx.exit_key_changed);
}

// roll_from() cannot be used here because it rolls before it draws the sound. The expected values
// are worked out by hand in the opposite order, from one unbroken run of draws.
TEST_F(ScreenFlowTest, AMergeAndRInOneFrameDrawTheMergeSoundBeforeTheNewBoard) {
  play(ICE_IN_THE_MIDDLE, {3, 3, 3});
  // The sound's two draws come first, then the restart's level roll.
  random_seed(77);
  const int64_t want_sound = next_merge_sound();
  const Game saved = game;
  game.level = 1;
  roll_tiles();
  const std::string want_board = board_art();
  game = saved;

  random_seed(77);
  const FrameEffects fx = update(frame({.r = true, .click = true}, cell_centre(4, 4)));
  EXPECT_EQ(fx.outcome, MERGED);
  EXPECT_EQ(fx.merge_sound_index, want_sound);
  // The restart wipes the points of the merge, while the effects still report the merge and its
  // sound.
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(board_art(), want_board);
}

TEST_F(ScreenFlowTest, ExitKeyAcrossASession) {
  // The shell starts with ESCAPE as the exit key and applies every change;
  // ESCAPE may close the program only while it is the exit key.
  int exit_key = KEY_ESCAPE;
  // Stands in for the shell: it keeps the last exit key it was told and leaves it alone when no
  // change is reported.
  const auto step = [&exit_key](const FrameInput& input) {
    const FrameEffects fx = update(input);
    if (fx.exit_key_changed) exit_key = fx.exit_key;
  };

  step(frame({.space = true}));
  EXPECT_EQ(exit_key, KEY_NULL);
  step(frame({.escape = true}));
  EXPECT_EQ(game.screen, MENU);
  EXPECT_EQ(exit_key, KEY_ESCAPE);

  step(frame({.click = true}));
  // Laid after the start, which would otherwise overwrite it with a rolled level.
  set_board(SECOND_ROCK_LOSES);
  game.objective = {1, 1, 1};
  step(frame({.click = true}, cell_centre(4, 4)));
  EXPECT_EQ(game.screen, LOST);
  EXPECT_EQ(exit_key, KEY_NULL) << "ESCAPE on the loss screen must not quit";
  step(frame({.escape = true}));
  EXPECT_EQ(game.screen, MENU);
  EXPECT_EQ(exit_key, KEY_ESCAPE) << "a second ESCAPE, on the menu, quits";
  // The update itself ignores this press. Quitting is left to the shell, which holds ESCAPE as its
  // exit key by now.
  step(frame({.escape = true}));
  EXPECT_EQ(game.screen, MENU);
  EXPECT_EQ(exit_key, KEY_ESCAPE);
}

}  // namespace
