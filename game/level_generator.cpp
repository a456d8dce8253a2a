#include "game/level_generator.h"

#include "game/checked_index.h"
#include "game/game_state.h"
#include "game/random_source.h"

static int64_t roll_target() { return 1 + static_cast<int64_t>(random_uniform(3)); }

void roll_tiles() {
  for (int64_t i = 0; i < TILE_COUNT; ++i) {
    const auto r = static_cast<int64_t>(random_uniform(DUST_DRAW_RANGE));
    at(game.tiles, i) = r >= VOID_CHANCE_PER_LEVEL * game.level ? DUST : VOID;
  }
  // The targets ignore the board: the generator never checks that a level
  // can be completed.
  game.objective.ice = roll_target();
  game.objective.rocks = roll_target();
  game.objective.planets = roll_target();
}
