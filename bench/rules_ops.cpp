// Runs one rules operation N times on a level-1 board, for callgrind: the
// instruction count of N calls minus that of 0 calls, over N, is the cost of
// one call. Usage: rules_ops resolve_click|roll_tiles|count_bodies|update N
#include <cstdlib>
#include <cstring>

#include "game/board.h"
#include "game/game_state.h"
#include "game/level_generator.h"
#include "game/merge.h"
#include "game/random_source.h"
#include "game/screen_flow.h"

// Keeps the optimiser from dropping a result.
static volatile int64_t sink;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* op = argv[1];
  const long n = std::atol(argv[2]);
  random_seed(1);
  init_world_to_tile_mat();
  init_game();
  FrameEffects effects{};
  start_game(effects);
  const auto board = game.tiles;
  const Objective goal = game.objective;
  // A click in the board's middle cell (row 4, column 4).
  const Vector2 middle = {0.0f, 72.0f};
  FrameInput input{1.0f / 60.0f, false, false, false, false, true, middle};
  for (long i = 0; i < n; ++i) {
    if (std::strcmp(op, "resolve_click") == 0) {
      game.tiles = board;
      game.objective = goal;
      sink = resolve_click(middle);
    } else if (std::strcmp(op, "roll_tiles") == 0) {
      roll_tiles();
    } else if (std::strcmp(op, "count_bodies") == 0) {
      sink = count_bodies().ice;
    } else if (std::strcmp(op, "update") == 0) {
      game.tiles = board;
      game.objective = goal;
      game.screen = GAME;
      sink = update(input).outcome;
    }
  }
  return 0;
}
