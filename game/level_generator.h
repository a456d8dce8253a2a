// Rolls a level: the board's dust and the three targets, from the level number.
#pragma once

#include <cstdint>

// Chance, in 101ths, that a level-L cell stays empty: 5 per level, so dust
// thins out and from level 21 on the board is empty.
inline constexpr int64_t DUST_DRAW_RANGE = 101;
inline constexpr int64_t VOID_CHANCE_PER_LEVEL = 5;

// Overwrites game.tiles and game.objective from game.level; nothing else.
// The 81 cell draws come first, in storage order, then ice, rocks, planets.
void roll_tiles();
