// The rules' per-frame and per-click work under Google Benchmark: a click's
// merge, rolling a level, counting the board's bodies, and one whole update
// of the play screen with a click in it.
#include <benchmark/benchmark.h>

#include "game/board.h"
#include "game/game_state.h"
#include "game/level_generator.h"
#include "game/merge.h"
#include "game/random_source.h"
#include "game/screen_flow.h"

namespace {

// A level-1 run on a fixed seed: a nearly full board of dust.
void fresh_run() {
  random_seed(1);
  init_world_to_tile_mat();
  init_game();
  FrameEffects effects{};
  start_game(effects);
}

constexpr Vector2 MIDDLE_CELL = {0.0f, 72.0f};  // row 4, column 4

void BM_resolve_click(benchmark::State& state) {
  fresh_run();
  const auto board = game.tiles;
  const Objective goal = game.objective;
  for (auto _ : state) {
    game.tiles = board;  // the merge empties neighbours: start each time from the same board
    game.objective = goal;
    benchmark::DoNotOptimize(resolve_click(MIDDLE_CELL));
  }
}
BENCHMARK(BM_resolve_click);

void BM_roll_tiles(benchmark::State& state) {
  fresh_run();
  for (auto _ : state) {
    roll_tiles();
    benchmark::DoNotOptimize(game.tiles.data());
  }
}
BENCHMARK(BM_roll_tiles);

void BM_count_bodies(benchmark::State& state) {
  fresh_run();
  for (auto _ : state) benchmark::DoNotOptimize(count_bodies());
}
BENCHMARK(BM_count_bodies);

void BM_update_game_screen(benchmark::State& state) {
  fresh_run();
  const auto board = game.tiles;
  const Objective goal = game.objective;
  const FrameInput input{1.0f / 60.0f, false, false, false, false, true, MIDDLE_CELL};
  for (auto _ : state) {
    game.tiles = board;
    game.objective = goal;
    game.screen = GAME;
    benchmark::DoNotOptimize(update(input));
  }
}
BENCHMARK(BM_update_game_screen);

}  // namespace

BENCHMARK_MAIN();
