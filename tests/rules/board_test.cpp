// Board geometry: the world <-> cell mappings used for drawing and picking,
// counting bodies, and the state the game starts the process in.
#include <gtest/gtest.h>

#include "game/board.h"
#include "game/game_state.h"
#include "tests/rules/board_fixture.h"

namespace {

using BoardTest = RulesTest;

// The fixture's SetUp builds the matrix before this runs, and EXPECT_EQ on floats allows no
// rounding. For example, world point (32, 64) gives column 32/32 + 64/16 = 5 and row -32/32 +
// 64/16 = 3.
TEST_F(BoardTest, WorldToTileMatrixIsTheExactInverse) {
  // column = x / 32 + y / 16, row = -x / 32 + y / 16; powers of two, so the
  // general inverse must land on them exactly.
  EXPECT_EQ(WORLD_TO_TILE_MAT.a, 1.0f / 32);
  EXPECT_EQ(WORLD_TO_TILE_MAT.b, 1.0f / 16);
  EXPECT_EQ(WORLD_TO_TILE_MAT.c, -1.0f / 32);
  EXPECT_EQ(WORLD_TO_TILE_MAT.d, 1.0f / 16);
}

// The expected values follow x = 16 * (column - row) - 16 and y = 8 * (column + row), the top-left
// of the sprite and not the tip of the diamond. Row 3, column 5 gives x = 32 - 16 = 16 and y = 64.
TEST_F(BoardTest, SpriteCornersOfTheFourBoardCorners) {
  struct Row {
    int64_t row, column;
    float x, y;
  };
  const Row rows[] = {
      {0, 0, -16, 0},
      {0, 8, 112, 64},
      {8, 0, -144, 64},
      {8, 8, -16, 128},
      {3, 5, 16, 64},
  };
  for (const Row& r : rows) {
    const Vector2 p = tile_to_world(r.row, r.column);
    EXPECT_EQ(p.x, r.x) << "cell (row " << r.row << ", column " << r.column << ")";
    EXPECT_EQ(p.y, r.y) << "cell (row " << r.row << ", column " << r.column << ")";
  }
}

// A face centre sits at fractional coordinates (column + 0.5, row + 0.5), as far as possible from
// every truncation boundary. Cell (0, 0) has its centre at (0, 8), which maps back to 0.5 and 0.5.
TEST_F(BoardTest, FaceCentreOfEveryCellMapsBackToIt) {
  for (int64_t row = 0; row < BOARD_SIZE; ++row) {
    for (int64_t column = 0; column < BOARD_SIZE; ++column) {
      const Vector2 sprite = tile_to_world(row, column);
      const Vector2 centre = cell_centre(row, column);
      // The top face fills the upper 32 x 16 of the sprite.
      EXPECT_EQ(sprite.x + 16, centre.x);
      EXPECT_EQ(sprite.y + 8, centre.y);
      const TileCoord cell = world_to_tile(centre);
      EXPECT_EQ(cell.column, column) << "row " << row << ", column " << column;
      EXPECT_EQ(cell.row, row) << "row " << row << ", column " << column;
    }
  }
}

TEST_F(BoardTest, TopFaceDiamondIsTheCell) {
  // Points a tenth of the way from each corner of the diamond towards its
  // centre lie in the cell; points a little beyond each corner do not.
  const Vector2 corners[] = {{0, -8}, {16, 0}, {0, 8}, {-16, 0}};
  for (int64_t row = 0; row < BOARD_SIZE; ++row) {
    for (int64_t column = 0; column < BOARD_SIZE; ++column) {
      const Vector2 c = cell_centre(row, column);
      for (const Vector2& corner : corners) {
        const TileCoord inside = world_to_tile({c.x + 0.9f * corner.x, c.y + 0.9f * corner.y});
        EXPECT_EQ(inside.column, column) << "row " << row << ", column " << column;
        EXPECT_EQ(inside.row, row) << "row " << row << ", column " << column;
        // One changed coordinate is enough. Beyond the right corner of a row 0 cell the row goes
        // to -0.05 and truncates back to 0, but the column still moves up by one.
        const TileCoord beyond = world_to_tile({c.x + 1.1f * corner.x, c.y + 1.1f * corner.y});
        const bool moved = beyond.column != column || beyond.row != row;
        // Just beyond the top corner of the corner cell (0, 0) both
        // coordinates truncate back to 0.
        const bool in_band = corner.y < 0 && row == 0 && column == 0;
        EXPECT_TRUE(moved || in_band) << "row " << row << ", column " << column;
      }
    }
  }
}

// A conversion to integer drops the fraction, so anything above -1 becomes 0 and the board gains a
// band one cell wide along its two upper edges. The lower edges gain none: 9.01 gives 9, already
// off the board. Switching to floor would change which clicks count, and the merge tests rely on
// this band too.
TEST_F(BoardTest, TruncationTowardZeroWidensTheUpperEdges) {
  struct Row {
    float u, v;  // fractional column and row
    int64_t column, row;
  };
  const Row rows[] = {
      {-0.5f, 4.5f, 0, 4},   {-0.99f, 4.5f, 0, 4}, {-1.5f, 4.5f, -1, 4},
      {4.5f, -0.5f, 4, 0},   {4.5f, -0.99f, 4, 0}, {4.5f, -1.5f, 4, -1},
      {-0.5f, -0.5f, 0, 0},  {-2.5f, 4.5f, -2, 4}, {9.5f, 4.5f, 9, 4},
      {4.5f, 8.99f, 4, 8},   {4.5f, 9.01f, 4, 9},
  };
  for (const Row& r : rows) {
    const TileCoord cell = world_to_tile(world_at(r.u, r.v));
    EXPECT_EQ(cell.column, r.column) << "fractional (" << r.u << ", " << r.v << ")";
    EXPECT_EQ(cell.row, r.row) << "fractional (" << r.u << ", " << r.v << ")";
  }
}

TEST_F(BoardTest, CountBodiesCountsOnlyIceRocksAndPlanets) {
  EXPECT_EQ(count_bodies().ice, 0);
  EXPECT_EQ(count_bodies().rocks, 0);
  EXPECT_EQ(count_bodies().planets, 0);

  // A bad picture makes set_board fail and return, but this test carries on, so read a failure
  // about the board art before the count mismatches that follow it.
  set_board(
      "i.......p"
      "ddddddddd"
      "..r.r.r.."
      "........."
      "....p...."
      "........."
      "ddddddddd"
      "........."
      "i.......p");
  const BodyCounts counts = count_bodies();
  EXPECT_EQ(counts.ice, 2);
  EXPECT_EQ(counts.rocks, 3);
  EXPECT_EQ(counts.planets, 3);
}

TEST_F(BoardTest, StartOfProcessState) {
  // SetUp has already called init_game once, so these fields are spoiled first; otherwise the
  // checks on them would pass even if a second call reset nothing.
  game.screen = LOST;
  game.score = 5;
  game.tiles.fill(ROCK);
  init_game();

  EXPECT_EQ(game.screen, MENU);
  const Camera2D expected_cameras[] = {game.camera, camera_normal()};
  for (const Camera2D& cam : expected_cameras) {
    EXPECT_EQ(cam.offset.x, 0);
    EXPECT_EQ(cam.offset.y, 0);
    EXPECT_EQ(cam.target.x, 0);
    EXPECT_EQ(cam.target.y, 0);
    EXPECT_EQ(cam.rotation, 0);
    EXPECT_EQ(cam.zoom, 4);
  }
  EXPECT_EQ(game.ui_camera.offset.x, 0);
  EXPECT_EQ(game.ui_camera.offset.y, 0);
  EXPECT_EQ(game.ui_camera.target.x, 0);
  EXPECT_EQ(game.ui_camera.target.y, 0);
  EXPECT_EQ(game.ui_camera.rotation, 0);
  EXPECT_EQ(game.ui_camera.zoom, 1);
  EXPECT_EQ(game.sun_angle, 0.15f);
  EXPECT_EQ(game.sun.frame, 0);
  EXPECT_EQ(game.sun.frame_duration, 2.0f);
  EXPECT_EQ(game.sun.timer, 0);
  // Comparing addresses shows that the animation refers to the shared sprite table itself and
  // holds no copy of it.
  EXPECT_EQ(game.sun.frames.data(), SPRITES_SUN.data());
  EXPECT_EQ(game.sun.frames.size(), 3u);
  EXPECT_EQ(board_art(), drawn(std::string(81, '.')));
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.level, 0);
  EXPECT_EQ(game.objective.ice, 0);
  EXPECT_EQ(game.objective.rocks, 0);
  EXPECT_EQ(game.objective.planets, 0);
}

TEST(SunSprites, ThreeFramesSideBySide) {
  // The loop runs to the size of the sprite table, so this list needs an entry for every frame
  // there.
  const float xs[] = {0, 64, 128};
  for (size_t i = 0; i < SPRITES_SUN.size(); ++i) {
    EXPECT_EQ(SPRITES_SUN[i].x, xs[i]);
    EXPECT_EQ(SPRITES_SUN[i].y, 32);
    EXPECT_EQ(SPRITES_SUN[i].width, 64);
    EXPECT_EQ(SPRITES_SUN[i].height, 64);
  }
}

}  // namespace
