// Range-tested indexing: a bad index stops the program and says where.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "game/checked_index.h"
#include "game/game_state.h"
#include "game/sun.h"
#include "tests/rules/board_fixture.h"

namespace {

// Indexes 0 and 8 are the two ends of the valid range. Assigning through the result shows that it
// is a reference, and the const view covers read-only access.
TEST(CheckedIndex, InRangeReachesTheElement) {
  std::array<int64_t, 9> cells{};
  at(cells, 0) = 5;
  at(cells, 8) = 7;
  EXPECT_EQ(cells[0], 5);
  EXPECT_EQ(cells[8], 7);
  const std::array<int64_t, 9>& view = cells;
  EXPECT_EQ(at(view, 8), 7);
}

TEST(CheckedIndexDeathTest, OutOfRangeAbortsNamingFileIndexAndRange) {
  std::array<int64_t, 9> cells{};
  // The message names the caller's position, not the header's.
  EXPECT_DEATH(at(cells, 9), "checked_index_test\\.cpp:[0-9]+:.*index 9 out of range \\[0, 9\\)");
  // The index has to stay signed up to the message; converted to an unsigned type first, -1 would
  // print as a huge number.
  EXPECT_DEATH(at(cells, -1), "checked_index_test\\.cpp:[0-9]+:.*index -1 out of range \\[0, 9\\)");
  const std::array<int64_t, 9>& view = cells;
  EXPECT_DEATH(at(view, 81), "checked_index_test\\.cpp:[0-9]+:.*index 81 out of range \\[0, 9\\)");
}

using CheckedIndexRulesDeathTest = RulesTest;

TEST_F(CheckedIndexRulesDeathTest, ASunFramePastItsListAborts) {
  // Three frames make 3 the first bad index. The next SetUp resets it.
  game.sun.frame = 3;
  EXPECT_DEATH(sun_position(1280, 720), "sun\\.cpp:[0-9]+:.*index 3 out of range \\[0, 3\\)");
}

}  // namespace
