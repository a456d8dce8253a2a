#include "game/merge.h"

#include "game/board.h"
#include "game/checked_index.h"
#include "game/level_generator.h"

namespace {

struct Offset {
  int64_t row;
  int64_t column;
};

// Right, left, down, up.
constexpr std::array<Offset, 4> NEIGHBOUR_OFFSETS = {{{0, 1}, {0, -1}, {1, 0}, {-1, 0}}};

}  // namespace

int64_t count_filled_neighbours(int64_t row, int64_t column) {
  int64_t filled = 0;
  for (const Offset& o : NEIGHBOUR_OFFSETS) {
    const int64_t r = row + o.row, c = column + o.column;
    if (on_board(r, c) && at(game.tiles, tile_index(r, c)) != VOID) ++filled;
  }
  return filled;
}

MergeOutcome resolve_click(Vector2 world) { return resolve_merge(world_to_tile(world)); }

MergeOutcome resolve_merge(TileCoord cell) {
  if (!on_board(cell.row, cell.column)) return NONE;

  // The clicked cell's own content does not matter: it is overwritten, so
  // clicking an existing body re-makes it from its neighbours.
  const int64_t n = count_filled_neighbours(cell.row, cell.column);
  if (n < 2) return NONE;

  const auto body = static_cast<TileType>(n);
  at(game.tiles, tile_index(cell.row, cell.column)) = body;
  game.score += at(MERGE_SCORE, body);
  for (const Offset& o : NEIGHBOUR_OFFSETS) {
    const int64_t r = cell.row + o.row, c = cell.column + o.column;
    if (on_board(r, c)) at(game.tiles, tile_index(r, c)) = VOID;
  }

  // Bodies consumed as neighbours are gone, so any count may have fallen.
  const BodyCounts counts = count_bodies();
  const Objective& goal = game.objective;
  if (counts.ice > goal.ice || counts.rocks > goal.rocks || counts.planets > goal.planets) {
    return OVERSHOOT;
  }
  if (counts.ice == goal.ice && counts.rocks == goal.rocks && counts.planets == goal.planets) {
    game.level += 1;
    roll_tiles();
    return LEVEL_UP;
  }
  return MERGED;
}
