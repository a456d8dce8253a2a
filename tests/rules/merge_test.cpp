// The game's one move: gathering a cell's neighbours into a body, its points,
// and the judgement of the board against the level's targets.
#include <gtest/gtest.h>

#include <string>

#include "game/board.h"
#include "game/game_state.h"
#include "game/level_generator.h"
#include "game/merge.h"
#include "game/random_source.h"
#include "tests/rules/board_fixture.h"

namespace {

using MergeTest = RulesTest;

const char* outcome_name(MergeOutcome outcome) {
  switch (outcome) {
    case NONE: return "NONE";
    case MERGED: return "MERGED";
    case LEVEL_UP: return "LEVEL_UP";
    case OVERSHOOT: return "OVERSHOOT";
  }
  return "?";
}

TEST_F(MergeTest, CornersHaveTwoNeighboursEdgesThreeInnerCellsFour) {
  set_board(FULL_OF_DUST);
  for (int64_t row = 0; row < BOARD_SIZE; ++row) {
    for (int64_t column = 0; column < BOARD_SIZE; ++column) {
      const int64_t off_board_sides = (row == 0) + (row == 8) + (column == 0) + (column == 8);
      EXPECT_EQ(count_filled_neighbours(row, column), 4 - off_board_sides)
          << "row " << row << ", column " << column;
    }
  }
}

TEST_F(MergeTest, MergeScoreByBody) {
  EXPECT_EQ(MERGE_SCORE[ICE], 3);
  EXPECT_EQ(MERGE_SCORE[ROCK], 7);
  EXPECT_EQ(MERGE_SCORE[PLANET], 21);
}

// One click on a drawn board. Every row starts with score 100 at level 3; the
// level must stay 3 (LEVEL_UP rolls a new board, tested on its own below).
struct ClickRow {
  const char* name;
  const char* before;
  Vector2 click;  // world point
  Objective objective;
  const char* after;
  int64_t points;
  MergeOutcome outcome;
};

constexpr Objective ROOMY = {3, 3, 3};

const ClickRow CLICK_ROWS[] = {
    {"corner (0,0) holding nothing, both neighbours dust: ice",
     "     .d....... d........ ......... ......... ......... ......... ......... ......... .........",
     cell_centre(0, 0), ROOMY,
     "     i........ ......... ......... ......... ......... ......... ......... ......... .........",
     3, MERGED},
    {"corner (8,8) on a full board: ice, only two neighbours consumed",
     FULL_OF_DUST, cell_centre(8, 8), ROOMY,
     "     ddddddddd ddddddddd ddddddddd ddddddddd ddddddddd ddddddddd ddddddddd dddddddd. ddddddd.i",
     3, MERGED},
    {"top edge (0,4) on a full board: rock",
     FULL_OF_DUST, cell_centre(0, 4), ROOMY,
     "     ddd.r.ddd dddd.dddd ddddddddd ddddddddd ddddddddd ddddddddd ddddddddd ddddddddd ddddddddd",
     7, MERGED},
    {"left edge (5,0) on a full board: rock",
     FULL_OF_DUST, cell_centre(5, 0), ROOMY,
     "     ddddddddd ddddddddd ddddddddd ddddddddd .dddddddd r.ddddddd .dddddddd ddddddddd ddddddddd",
     7, MERGED},
    {"inner (4,4) on a full board: planet",
     FULL_OF_DUST, cell_centre(4, 4), ROOMY,
     "     ddddddddd ddddddddd ddddddddd dddd.dddd ddd.p.ddd dddd.dddd ddddddddd ddddddddd ddddddddd",
     21, MERGED},
    {"empty cell between two dust cells in a row: ice, both dust gone",
     "     ......... ......... ......... ......... ...d.d... ......... ......... ......... .........",
     cell_centre(4, 4), ROOMY,
     "     ......... ......... ......... ......... ....i.... ......... ......... ......... .........",
     3, MERGED},
    {"empty cell between two dust cells in a column: ice",
     "     ......... ......... ......... ......d.. ......... ......d.. ......... ......... .........",
     cell_centre(4, 6), ROOMY,
     "     ......... ......... ......... ......... ......i.. ......... ......... ......... .........",
     3, MERGED},
    {"a void neighbour stays void: three of four make a rock",
     "     ......... ......... ......... ....d.... ...d..... ....d.... ......... ......... .........",
     cell_centre(4, 4), ROOMY,
     "     ......... ......... ......... ......... ....r.... ......... ......... ......... .........",
     7, MERGED},
    {"bodies count as neighbours and are consumed; the clicked planet is re-made",
     "     ......... ......... ......... ....d.... ...rpi... ....p.... ......... ......... .........",
     cell_centre(4, 4), ROOMY,
     "     ......... ......... ......... ......... ....p.... ......... ......... ......... .........",
     21, MERGED},
    {"one neighbour: nothing changes",
     "     ......... ......... ......... ......... ....dd... ......... ......... ......... .........",
     cell_centre(4, 3), ROOMY,
     "     ......... ......... ......... ......... ....dd... ......... ......... ......... .........",
     0, NONE},
    {"no neighbours, clicked cell a body: nothing changes",
     "     ......... ......... ......... ......... ....r.... ......... ......... ......... .........",
     cell_centre(4, 4), ROOMY,
     "     ......... ......... ......... ......... ....r.... ......... ......... ......... .........",
     0, NONE},
    {"diagonal cells are not neighbours",
     "     ......... ......... ......... ...d.d... ......... ...d.d... ......... ......... .........",
     cell_centre(4, 4), ROOMY,
     "     ......... ......... ......... ...d.d... ......... ...d.d... ......... ......... .........",
     0, NONE},
    {"left edge (4,0): the cell before it in storage, (3,8), is not its neighbour",
     "     ......... ......... ......... ........d ......... d........ ......... ......... .........",
     cell_centre(4, 0), ROOMY,
     "     ......... ......... ......... ........d ......... d........ ......... ......... .........",
     0, NONE},
    {"right edge (4,8): the cell after it in storage, (5,0), is not its neighbour",
     "     ......... ......... ......... ........d ......... d........ ......... ......... .........",
     cell_centre(4, 8), ROOMY,
     "     ......... ......... ......... ........d ......... d........ ......... ......... .........",
     0, NONE},
    {"a click in the band beyond the upper-left edge acts on column 0",
     "     ......... ......... ......... d........ ......... d........ ......... ......... .........",
     world_at(-0.5f, 4.5f), ROOMY,
     "     ......... ......... ......... ......... i........ ......... ......... ......... .........",
     3, MERGED},
    {"a click in the band beyond the upper-right edge acts on row 0",
     "     ...d.d... ......... ......... ......... ......... ......... ......... ......... .........",
     world_at(4.5f, -0.99f), ROOMY,
     "     ....i.... ......... ......... ......... ......... ......... ......... ......... .........",
     3, MERGED},
    {"a click beyond the band is off the board",
     FULL_OF_DUST, world_at(-1.5f, 4.5f), ROOMY, FULL_OF_DUST, 0, NONE},
    {"a click past the lower-right edge is off the board",
     FULL_OF_DUST, world_at(9.5f, 4.5f), ROOMY, FULL_OF_DUST, 0, NONE},
    {"a click past the lower-left edge is off the board",
     FULL_OF_DUST, world_at(4.5f, 9.01f), ROOMY, FULL_OF_DUST, 0, NONE},
    {"a click far away is off the board",
     FULL_OF_DUST, Vector2{1.0e30f, -1.0e30f}, ROOMY, FULL_OF_DUST, 0, NONE},
    {"objective (1,1,1), no bodies: a first rock is MERGED",
     "     ......... ......... ......... ....d.... ...d.d... ......... ......... ......... .........",
     cell_centre(4, 4), Objective{1, 1, 1},
     "     ......... ......... ......... ......... ....r.... ......... ......... ......... .........",
     7, MERGED},
    {"objective (1,1,1): a second rock away from the first overshoots",
     "     ......... .r....... ......... ......... ......d.. .....d.d. ......... ......... .........",
     cell_centre(5, 6), Objective{1, 1, 1},
     "     ......... .r....... ......... ......... ......... ......r.. ......... ......... .........",
     7, OVERSHOOT},
    {"a merge that meets one target but misses another is MERGED",
     "     ......... ......... ...r..... ......... ......... ......... ......... ......d.d .........",
     cell_centre(7, 7), Objective{1, 1, 1},
     "     ......... ......... ...r..... ......... ......... ......... ......... .......i. .........",
     3, MERGED},
    {"re-merging a planet may lower the ice and rock counts",
     "     ......... ......... ....p.... ......... .....i... ....rpd.. .....i... ......... .........",
     cell_centre(5, 5), Objective{3, 1, 2},
     "     ......... ......... ....p.... ......... ......... .....p... ......... ......... .........",
     21, MERGED},
};

TEST_F(MergeTest, ClickTable) {
  for (const ClickRow& row : CLICK_ROWS) {
    SCOPED_TRACE(row.name);
    init_game();
    set_board(row.before);
    game.score = 100;
    game.level = 3;
    game.objective = row.objective;

    const MergeOutcome outcome = resolve_click(row.click);

    EXPECT_EQ(board_art(), drawn(row.after)) << "board before:\n" << drawn(row.before);
    EXPECT_STREQ(outcome_name(outcome), outcome_name(row.outcome));
    EXPECT_EQ(game.score, 100 + row.points);
    EXPECT_EQ(game.level, 3);
    EXPECT_EQ(game.objective.ice, row.objective.ice);
    EXPECT_EQ(game.objective.rocks, row.objective.rocks);
    EXPECT_EQ(game.objective.planets, row.objective.planets);
  }
}

TEST_F(MergeTest, ObjectiveMetExactlyRaisesTheLevelAndRollsItsBoard) {
  set_board(
      "........."
      "..i......"
      "........."
      "......r.."
      "....d...."
      "...d.d..."
      "....d...."
      "........."
      ".........");
  game.score = 40;
  game.level = 4;
  game.objective = {1, 1, 1};

  random_seed(77);
  EXPECT_EQ(resolve_click(cell_centre(5, 4)), LEVEL_UP);
  EXPECT_EQ(game.level, 5);
  EXPECT_EQ(game.score, 40 + 21);
  EXPECT_EQ(game.screen, MENU);  // screens are the caller's business
  const std::string rolled = board_art();
  const Objective rolled_objective = game.objective;

  // The new board is level 5's roll from the random source as it stood.
  random_seed(77);
  game.tiles.fill(PLANET);
  roll_tiles();
  EXPECT_EQ(rolled, board_art());
  EXPECT_EQ(rolled_objective.ice, game.objective.ice);
  EXPECT_EQ(rolled_objective.rocks, game.objective.rocks);
  EXPECT_EQ(rolled_objective.planets, game.objective.planets);
}

TEST_F(MergeTest, ObjectiveExampleAsASequenceOfClicks) {
  // Targets (1, 1, 1) and no bodies: a first rock goes on, a second one loses
  // even though ice and planets are still short; the points stay, the level
  // does not change.
  set_board(
      "........."
      "........."
      "........."
      "....d...."
      "...d.d..."
      "......d.."
      ".....d.d."
      "........."
      ".........");
  game.objective = {1, 1, 1};
  game.level = 1;
  EXPECT_EQ(resolve_click(cell_centre(4, 4)), MERGED);
  EXPECT_EQ(count_bodies().rocks, 1);
  EXPECT_EQ(resolve_click(cell_centre(6, 6)), OVERSHOOT);
  EXPECT_EQ(count_bodies().rocks, 2);
  EXPECT_EQ(game.score, 7 + 7);
  EXPECT_EQ(game.level, 1);
}

}  // namespace
