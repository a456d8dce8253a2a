// Rolling a level: dust thinning out with the level number, the three
// targets, the order of the draws, and that nothing else in `game` moves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "game/board.h"
#include "game/game_state.h"
#include "game/level_generator.h"
#include "game/random_source.h"
#include "tests/rules/board_fixture.h"

namespace {

using LevelGeneratorTest = RulesTest;

// Besides counting, this checks that a roll leaves nothing but VOID and DUST. It uses EXPECT_TRUE
// because the ASSERT macros return without a value and so cannot be used in a function that
// returns a count.
int64_t dust_count() {
  int64_t dust = 0;
  for (const TileType t : game.tiles) {
    EXPECT_TRUE(t == VOID || t == DUST) << "a rolled cell holds " << tile_char(t);
    dust += t == DUST;
  }
  return dust;
}

// The expected board is built by drawing straight from the random source, then the same seed is
// set again for roll_tiles. Any change in the order, range or number of draws makes the two
// diverge.
TEST_F(LevelGeneratorTest, DrawOrderIsTheCellsThenIceRocksPlanets) {
  for (const int64_t level : {1, 10, 19}) {
    SCOPED_TRACE(testing::Message() << "level " << level << ", seed " << TEST_SEED);
    random_seed(TEST_SEED);
    std::string expected;
    for (int64_t i = 0; i < TILE_COUNT; ++i) {
      // The draw is 0 to 100, and dust needs at least 5 * level. At level 10 the values 50 to 100
      // give dust, 51 of the 101.
      const auto r = static_cast<int64_t>(random_uniform(101));
      expected += r >= 5 * level ? 'd' : '.';
    }
    const auto ice = static_cast<int64_t>(1 + random_uniform(3));
    const auto rocks = static_cast<int64_t>(1 + random_uniform(3));
    const auto planets = static_cast<int64_t>(1 + random_uniform(3));
    // One draw past the targets serves as a marker: if roll_tiles consumed a different amount, its
    // next raw value would not match this one.
    const uint64_t next_raw = random_next();

    random_seed(TEST_SEED);
    game.level = level;
    roll_tiles();
    EXPECT_EQ(board_art(), drawn(expected));
    EXPECT_EQ(game.objective.ice, ice);
    EXPECT_EQ(game.objective.rocks, rocks);
    EXPECT_EQ(game.objective.planets, planets);
    EXPECT_EQ(random_next(), next_raw) << "roll_tiles took more or fewer draws";
  }
}

TEST_F(LevelGeneratorTest, MeanDustFollowsTheLevel) {
  // Each cell is dust with chance (101 - 5L) / 101. The mean over many rolls
  // must lie within six standard errors, which a fixed seed keeps repeatable
  // and which is still tighter than one cell's worth of 1/101 per cell.
  constexpr int64_t ROLLS = 4000;
  for (const int64_t level : {1, 5, 10, 15, 20}) {
    game.level = level;
    int64_t total = 0;
    for (int64_t i = 0; i < ROLLS; ++i) {
      roll_tiles();
      total += dust_count();
    }
    // At level 10, p = 51/101, the expected mean is about 40.9 and six standard errors are about
    // 0.43. A threshold wrong by one would shift the mean by 81/101, about 0.80, and so be caught.
    const double p = static_cast<double>(101 - 5 * level) / 101.0;
    const double expected = 81.0 * p;
    const double standard_error = std::sqrt(81.0 * p * (1.0 - p) / ROLLS);
    const double mean = static_cast<double>(total) / ROLLS;
    EXPECT_NEAR(mean, expected, 6 * standard_error)
        << "level " << level << ", seed " << TEST_SEED;
  }
}

// At level 21 the threshold is 105, above the highest draw of 100, so no cell can become dust.
TEST_F(LevelGeneratorTest, FromLevel21OnTheBoardIsEmpty) {
  for (const int64_t level : {21, 22, 100}) {
    game.level = level;
    for (int i = 0; i < 200; ++i) {
      // Starting from planets exposes any cell that the roll fails to overwrite.
      game.tiles.fill(PLANET);
      roll_tiles();
      ASSERT_EQ(dust_count(), 0) << "level " << level << ", roll " << i;
      ASSERT_EQ(count_bodies().planets, 0) << "level " << level << ", roll " << i;
    }
  }
}

TEST_F(LevelGeneratorTest, LevelZeroWouldBeAllDust) {
  game.level = 0;
  for (int i = 0; i < 200; ++i) {
    roll_tiles();
    ASSERT_EQ(dust_count(), TILE_COUNT) << "roll " << i;
  }
}

TEST_F(LevelGeneratorTest, TargetsAreOneToThreeAndAllOccur) {
  game.level = 1;
  // Four slots let a target of 1 to 3 be the index itself; slot 0 stays zero.
  std::array<std::array<int64_t, 4>, 3> seen{};  // [target][value]
  for (int i = 0; i < 600; ++i) {
    roll_tiles();
    const int64_t targets[] = {game.objective.ice, game.objective.rocks, game.objective.planets};
    for (size_t t = 0; t < 3; ++t) {
      ASSERT_GE(targets[t], 1);
      ASSERT_LE(targets[t], 3);
      ++seen[t][static_cast<size_t>(targets[t])];
    }
  }
  const char* names[] = {"ice", "rocks", "planets"};
  for (size_t t = 0; t < 3; ++t) {
    for (size_t value = 1; value <= 3; ++value) {
      // About 200 of the 600 rolls are expected for each value, so 100 leaves a wide margin while
      // still catching a heavily skewed draw.
      EXPECT_GT(seen[t][value], 100) << names[t] << " = " << value << ", seed " << TEST_SEED;
    }
  }
}

TEST_F(LevelGeneratorTest, ChangesOnlyTheBoardAndTheObjective) {
  game.screen = LOST;
  game.camera = Camera2D{.offset = {1, 2}, .target = {3, 4}, .rotation = 5, .zoom = 6};
  game.ui_camera = Camera2D{.offset = {7, 8}, .target = {9, 10}, .rotation = 11, .zoom = 12};
  game.sun_angle = 2.5f;
  game.sun.frame = 2;
  game.sun.timer = 1.25f;
  game.score = 1234;
  game.level = 7;
  // The fields set above hold values unlike their starting ones, so a stray reset inside
  // roll_tiles would show against this copy.
  const Game before = game;

  roll_tiles();

  EXPECT_EQ(game.screen, before.screen);
  // A byte comparison suits Camera2D because it is made up of floats with no padding between them.
  EXPECT_EQ(std::memcmp(&game.camera, &before.camera, sizeof(Camera2D)), 0);
  EXPECT_EQ(std::memcmp(&game.ui_camera, &before.ui_camera, sizeof(Camera2D)), 0);
  EXPECT_EQ(game.sun_angle, before.sun_angle);
  EXPECT_EQ(game.sun.frame, before.sun.frame);
  EXPECT_EQ(game.sun.frame_duration, before.sun.frame_duration);
  EXPECT_EQ(game.sun.timer, before.sun.timer);
  EXPECT_EQ(game.sun.frames.data(), before.sun.frames.data());
  EXPECT_EQ(game.score, before.score);
  EXPECT_EQ(game.level, before.level);
  // These last two checks prove that the roll really ran: SetUp left the board void and the
  // targets at 0.
  EXPECT_GT(dust_count(), 0);
  EXPECT_GE(game.objective.ice, 1);
}

}  // namespace
