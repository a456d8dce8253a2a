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

// Turns an outcome into text so that a failed comparison prints a word instead of a number. The
// switch has no default, which lets a compiler that checks enum switches point out a newly added
// outcome.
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
      // Each comparison adds 1 for a side that lies off the board. Corner (0, 0) gives 1 + 0 + 1 +
      // 0 = 2 and so two neighbours, while (0, 4) gives 1 and so three.
      const int64_t off_board_sides = (row == 0) + (row == 8) + (column == 0) + (column == 8);
      EXPECT_EQ(count_filled_neighbours(row, column), 4 - off_board_sides)
          << "row " << row << ", column " << column;
    }
  }
}

// The table is indexed by the tile that a merge produces. Two filled neighbours make ice, three a
// rock and four a planet, so these are also the points for gathering two, three or four cells.
TEST_F(MergeTest, MergeScoreByBody) {
  EXPECT_EQ(MERGE_SCORE[ICE], 3);
  EXPECT_EQ(MERGE_SCORE[ROCK], 7);
  EXPECT_EQ(MERGE_SCORE[PLANET], 21);
}

// One click on a drawn board. Every row starts with score 100 at level 3; the
// level must stay 3 (LEVEL_UP rolls a new board, tested on its own below).
struct ClickRow {
  const char* name;
  Vector2 click;  // world point
  // Installed before the click and expected to be the same afterwards, since a merge that does not
  // raise the level must leave the targets alone.
  Objective objective;
  // The gain on top of the starting score of 100; it is 0 where the click does nothing.
  int64_t points;
  MergeOutcome outcome;
  // Adjacent string literals join without a newline, so the picture arrives as one long string and
  // split_boards has to find the line ends by counting.
  const char* boards;  // 9 lines "before | after"
};

// Splits a row's picture into the board before the click and after it.
void split_boards(const std::string& boards, std::string& before, std::string& after) {
  // Both outputs are emptied first because the text is appended one character at a time, and
  // leftovers would also upset the count that ends a line.
  before.clear();
  after.clear();
  // Points at the board now being filled. It moves to the right-hand board at a '|' and back to
  // the left-hand one when a line is complete.
  std::string* side = &before;
  for (const char ch : boards) {
    if (ch == ' ') continue;
    if (ch == '|') {
      side = &after;
      continue;
    }
    side->push_back(ch);
    // The right-hand board's length reaches 9, 18 and so on exactly at the end of a line, which is
    // the cue that the next character belongs to the left-hand board. A line with too few or too
    // many characters on the right would therefore shift everything after it.
    if (side == &after && after.size() % BOARD_SIZE == 0) side = &before;
  }
}

// No picture that uses these targets exceeds one of them or meets all three, so a successful merge
// there comes out as MERGED and the row tests the merge alone.
constexpr Objective ROOMY = {3, 3, 3};

// The two storage-order rows are built so that a wrap would show. Cell (4, 0) has one real
// neighbour, the dust at (5, 0); counting (3, 8) as well would make two and turn the click into
// ice. In the last row the counts go from 2 ice, 1 rock, 2 planets to 0, 0, 2: the clicked planet
// is replaced by a new one, the planet target is met, ice and rocks fall short, and so the result
// is MERGED.
const ClickRow CLICK_ROWS[] = {
    {"corner (0,0) holding nothing, both neighbours dust: ice",
     cell_centre(0, 0), ROOMY, 3, MERGED,
     ".d....... | i........"
     "d........ | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"corner (8,8) on a full board: ice, only two neighbours consumed",
     cell_centre(8, 8), ROOMY, 3, MERGED,
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | dddddddd."
     "ddddddddd | ddddddd.i"},
    {"top edge (0,4) on a full board: rock",
     cell_centre(0, 4), ROOMY, 7, MERGED,
     "ddddddddd | ddd.r.ddd"
     "ddddddddd | dddd.dddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"},
    {"left edge (5,0) on a full board: rock",
     cell_centre(5, 0), ROOMY, 7, MERGED,
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | .dddddddd"
     "ddddddddd | r.ddddddd"
     "ddddddddd | .dddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"},
    {"inner (4,4) on a full board: planet",
     cell_centre(4, 4), ROOMY, 21, MERGED,
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | dddd.dddd"
     "ddddddddd | ddd.p.ddd"
     "ddddddddd | dddd.dddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"},
    {"empty cell between two dust cells in a row: ice, both dust gone",
     cell_centre(4, 4), ROOMY, 3, MERGED,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "...d.d... | ....i...."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"empty cell between two dust cells in a column: ice",
     cell_centre(4, 6), ROOMY, 3, MERGED,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......d.. | ........."
     "......... | ......i.."
     "......d.. | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"a void neighbour stays void: three of four make a rock",
     cell_centre(4, 4), ROOMY, 7, MERGED,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "....d.... | ........."
     "...d..... | ....r...."
     "....d.... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"bodies count as neighbours and are consumed; the clicked planet is re-made",
     cell_centre(4, 4), ROOMY, 21, MERGED,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "....d.... | ........."
     "...rpi... | ....p...."
     "....p.... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"one neighbour: nothing changes",
     cell_centre(4, 3), ROOMY, 0, NONE,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "....dd... | ....dd..."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"no neighbours, clicked cell a body: nothing changes",
     cell_centre(4, 4), ROOMY, 0, NONE,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "....r.... | ....r...."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"diagonal cells are not neighbours",
     cell_centre(4, 4), ROOMY, 0, NONE,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "...d.d... | ...d.d..."
     "......... | ........."
     "...d.d... | ...d.d..."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"left edge (4,0): the cell before it in storage, (3,8), is not its neighbour",
     cell_centre(4, 0), ROOMY, 0, NONE,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "........d | ........d"
     "......... | ........."
     "d........ | d........"
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"right edge (4,8): the cell after it in storage, (5,0), is not its neighbour",
     cell_centre(4, 8), ROOMY, 0, NONE,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "........d | ........d"
     "......... | ........."
     "d........ | d........"
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"a click in the band beyond the upper-left edge acts on column 0",
     world_at(-0.5f, 4.5f), ROOMY, 3, MERGED,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "d........ | ........."
     "......... | i........"
     "d........ | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"a click in the band beyond the upper-right edge acts on row 0",
     world_at(4.5f, -0.99f), ROOMY, 3, MERGED,
     "...d.d... | ....i...."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"a click beyond the band is off the board",
     world_at(-1.5f, 4.5f), ROOMY, 0, NONE,
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"},
    {"a click past the lower-right edge is off the board",
     world_at(9.5f, 4.5f), ROOMY, 0, NONE,
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"},
    {"a click past the lower-left edge is off the board",
     world_at(4.5f, 9.01f), ROOMY, 0, NONE,
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"},
    {"a click far away is off the board",
     Vector2{1.0e30f, -1.0e30f}, ROOMY, 0, NONE,
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"
     "ddddddddd | ddddddddd"},
    {"objective (1,1,1), no bodies: a first rock is MERGED",
     cell_centre(4, 4), Objective{1, 1, 1}, 7, MERGED,
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "....d.... | ........."
     "...d.d... | ....r...."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"objective (1,1,1): a second rock away from the first overshoots",
     cell_centre(5, 6), Objective{1, 1, 1}, 7, OVERSHOOT,
     "......... | ........."
     ".r....... | .r......."
     "......... | ........."
     "......... | ........."
     "......d.. | ........."
     ".....d.d. | ......r.."
     "......... | ........."
     "......... | ........."
     "......... | ........."},
    {"a merge that meets one target but misses another is MERGED",
     cell_centre(7, 7), Objective{1, 1, 1}, 3, MERGED,
     "......... | ........."
     "......... | ........."
     "...r..... | ...r....."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......... | ........."
     "......d.d | .......i."
     "......... | ........."},
    {"re-merging a planet may lower the ice and rock counts",
     cell_centre(5, 5), Objective{3, 1, 2}, 21, MERGED,
     "......... | ........."
     "......... | ........."
     "....p.... | ....p...."
     "......... | ........."
     ".....i... | ........."
     "....rpd.. | .....p..."
     ".....i... | ........."
     "......... | ........."
     "......... | ........."},
};

TEST_F(MergeTest, ClickTable) {
  // All rows run inside one test, and the trace adds the row's name to any failure. The checks are
  // EXPECT ones, so a wrong row does not hide the rows after it.
  for (const ClickRow& row : CLICK_ROWS) {
    SCOPED_TRACE(row.name);
    // SetUp runs once for the whole test, not once per row, so the state left by the previous
    // click has to be cleared here.
    init_game();
    std::string before, after;
    split_boards(row.boards, before, after);
    set_board(before);
    // A non-zero start tells adding points apart from overwriting the score: a rock must give 107,
    // not 7.
    game.score = 100;
    game.level = 3;
    game.objective = row.objective;

    const MergeOutcome outcome = resolve_click(row.click);

    // Comparing whole boards also catches changes far from the click, such as a consumed diagonal
    // cell or a neighbour left behind.
    EXPECT_EQ(board_art(), drawn(after)) << "board before:\n" << drawn(before);
    // Comparing the names makes a failure read as, say, MERGED against OVERSHOOT.
    EXPECT_STREQ(outcome_name(outcome), outcome_name(row.outcome));
    EXPECT_EQ(game.score, 100 + row.points);
    // Together with the targets below, this shows that no new level was rolled, even for the row
    // that overshoots.
    EXPECT_EQ(game.level, 3);
    EXPECT_EQ(game.objective.ice, row.objective.ice);
    EXPECT_EQ(game.objective.rocks, row.objective.rocks);
    EXPECT_EQ(game.objective.planets, row.objective.planets);
  }
}

// The clicked cell (5, 4) has four dust neighbours and becomes a planet. With the ice at (1, 2)
// and the rock at (3, 6) that makes exactly one of each, which equals the targets, so the level
// goes from 4 to 5 and the score from 40 to 61.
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

  // Seeding just before the click fixes the state from which the new level is rolled. The
  // comparison further down holds only if the merge itself takes no random numbers before that
  // roll.
  random_seed(77);
  EXPECT_EQ(resolve_click(cell_centre(5, 4)), LEVEL_UP);
  EXPECT_EQ(game.level, 5);
  EXPECT_EQ(game.score, 40 + 21);
  EXPECT_EQ(game.screen, MENU);  // screens are the caller's business
  // The board and the targets are copied now because the second roll below writes over both in the
  // global game.
  const std::string rolled = board_art();
  const Objective rolled_objective = game.objective;

  // The new board is level 5's roll from the random source as it stood.
  random_seed(77);
  // Planets are never rolled, so a cell that the second roll left untouched would stand out. The
  // level is still 5 from the click, and roll_tiles reads it from there.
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
  // The two clicks use separate groups of three dust cells, around (4, 4) and around (6, 6), so
  // the first merge takes nothing that the second one needs.
  game.objective = {1, 1, 1};
  game.level = 1;
  EXPECT_EQ(resolve_click(cell_centre(4, 4)), MERGED);
  EXPECT_EQ(count_bodies().rocks, 1);
  // The second rock makes 2 against a target of 1. Going over a single target is enough to lose,
  // since no ice or planet exists yet to meet the other two.
  EXPECT_EQ(resolve_click(cell_centre(6, 6)), OVERSHOOT);
  EXPECT_EQ(count_bodies().rocks, 2);
  // SetUp left the score at 0, so 14 shows that the losing merge is still paid for.
  EXPECT_EQ(game.score, 7 + 7);
  EXPECT_EQ(game.level, 1);
}

}  // namespace
